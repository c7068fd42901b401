/*
 * Works out which subtitle languages to offer for a probed link, and edits the comma-separated
 * text that holds the choice. That text is the only record of what is chosen: it is parsed anew on
 * each call, and toggle_language gives back a new text for the caller to keep.
 * probed_subtitle_languages decides whether there is anything to offer, then hands the probe's
 * result and the options to offered_languages.
 */
#include "app/subtitle_languages.h"

#include <algorithm>

#include "app/app.h"
#include "common/text.h"

namespace korvane {

namespace {

// The comparison is exact, so a typed "EN" does not choose "en".
bool contains(const std::vector<std::string>& list, std::string_view value) {
    return std::ranges::find(list, value) != list.end();
}

// "en", "en-US", "en-orig" for the video's "en"; any "-orig" track, which YouTube names so
// for the speech as spoken, also when the video's language is not told.
bool is_original(std::string_view code, std::string_view language) {
    if (code.ends_with("-orig")) return true;
    if (language.empty()) return false;
    // The size test must come before the index. The '-' test keeps "eng" from passing for "en".
    return code == language || (code.starts_with(language) && code.size() > language.size() &&
                                code[language.size()] == '-');
}

}  // namespace

std::vector<std::string> typed_languages(std::string_view typed) {
    std::vector<std::string> names;
    while (!typed.empty()) {
        // Without a comma find gives npos, and min makes that the end of the text, so the last
        // name is taken too. For "en, ja" the first round takes "en" and leaves " ja"; the second
        // takes "ja" and removes min(4, 3) = 3 characters, which ends the loop.
        const std::size_t comma = std::min(typed.find(','), typed.size());
        const std::string_view name = trim(typed.substr(0, comma));
        if (!name.empty()) names.emplace_back(name);
        typed.remove_prefix(std::min(comma + 1, typed.size()));
    }
    return names;
}

std::vector<OfferedLanguage> offered_languages(const ProbeResult& probe, std::string_view typed,
                                               bool with_automatic) {
    const std::vector<std::string> chosen = typed_languages(typed);
    std::vector<OfferedLanguage> offered;
    for (const std::string& code : probe.subtitle_languages)
        offered.push_back({code, false, contains(chosen, code)});
    if (!with_automatic) return offered;
    // Counted before the source's own languages are taken out, so 13 captions are "many" even if
    // most of them are dropped below.
    const bool all = probe.caption_languages.size() <= kAllCaptionsUpTo;
    // Of many, the original's first, then those typed.
    std::vector<const std::string*> shown;
    for (const std::string& code : probe.caption_languages)
        if (all || is_original(code, probe.language)) shown.push_back(&code);
    // Originals are passed over here, since the loop above has already added them.
    if (!all)
        for (const std::string& code : probe.caption_languages)
            if (contains(chosen, code) && !is_original(code, probe.language))
                shown.push_back(&code);
    for (const std::string* code : shown)
        if (!contains(probe.subtitle_languages, *code))
            offered.push_back({*code, true, contains(chosen, *code)});
    return offered;
}

std::string toggle_language(std::string_view typed, std::string_view code) {
    std::vector<std::string> names = typed_languages(typed);
    // Erases every copy: "en,ja,en" with "en" gives "ja". The list is then rebuilt, which also
    // drops spaces and empty names.
    if (std::erase(names, code) == 0) names.emplace_back(code);
    std::string list;
    for (const std::string& name : names) {
        if (!list.empty()) list += ',';
        list += name;
    }
    return list;
}

std::vector<OfferedLanguage> probed_subtitle_languages(const App& app) {
    const LinkProbe& probe = app.link_probe();
    const DownloadOptions& options = app.settings().options;
    if (options.subtitles != SubtitleChoice::Languages || probe.status != ProbeStatus::Done ||
        !probe.result || probe.result->is_list)
        return {};
    return offered_languages(*probe.result, options.subtitle_languages, options.auto_subtitles);
}

}  // namespace korvane
