#include "yt_dlp/probe.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <memory>
#include <nlohmann/json.hpp>

#include "common/paths.h"
#include "yt_dlp/diagnosis.h"
#include "yt_dlp/error_line.h"
#include "yt_dlp/runner.h"

namespace korvane {

namespace {

using json = nlohmann::json;

const json* member(const json& object, const char* key) {
    if (!object.is_object()) return nullptr;
    const auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

std::string text_of(const json& object, const char* key) {
    const json* value = member(object, key);
    return value && value->is_string() ? value->get<std::string>() : std::string();
}

// A number that yt-dlp may write as an integer or a float; negative, non-finite and larger
// than limit ones mean nothing here.
std::optional<double> number_of(const json& object, const char* key, double limit) {
    const json* value = member(object, key);
    if (!value || !value->is_number()) return std::nullopt;
    const double number = value->get<double>();
    if (!std::isfinite(number) || number < 0 || number > limit) return std::nullopt;
    return number;
}

std::optional<std::uint32_t> pixels_of(const json& object, const char* key) {
    const auto number = number_of(object, key, 1e6);
    if (!number || *number < 1) return std::nullopt;
    return static_cast<std::uint32_t>(*number);
}

ProbeFormat format_of(const json& row) {
    ProbeFormat format{
        .id = text_of(row, "format_id"),
        .ext = text_of(row, "ext"),
        .vcodec = text_of(row, "vcodec"),
        .acodec = text_of(row, "acodec"),
        .protocol = text_of(row, "protocol"),
        .filesize = number_of(row, "filesize", kProbeBytesLimit),
        .filesize_approx = number_of(row, "filesize_approx", kProbeBytesLimit),
        .tbr = number_of(row, "tbr", kProbeKbitLimit),
        .abr = number_of(row, "abr", kProbeKbitLimit),
        .width = pixels_of(row, "width"),
        .fps = number_of(row, "fps", 1e4),
        .note = text_of(row, "format_note"),
    };
    // yt-dlp's "res": the smaller side, so a portrait video counts as sites label it.
    const auto width = pixels_of(row, "width");
    format.height = pixels_of(row, "height");
    if (format.height && width) format.height = std::min(*format.height, *width);
    // A picture-only or sound-only row whose other codec yt-dlp left out entirely.
    if (format.vcodec.empty() && format.height.value_or(0) == 0 && format.abr &&
        !member(row, "vbr") && text_of(row, "video_ext") == "none")
        format.vcodec = "none";
    if (format.tbr && *format.tbr == 0) format.tbr.reset();
    return format;
}

// The picture yt-dlp names; else the last of its list, which yt-dlp orders best last.
std::string thumbnail_of(const json& document) {
    std::string url = text_of(document, "thumbnail");
    if (!url.empty()) return url;
    if (const json* list = member(document, "thumbnails"); list && list->is_array())
        for (auto it = list->rbegin(); it != list->rend(); ++it)
            if (url = text_of(*it, "url"); !url.empty()) return url;
    return {};
}

// DASH from a plain manifest names no duration, but its fragments each tell theirs.
std::optional<double> fragments_duration(const json& formats) {
    for (const json& row : formats) {
        const json* fragments = member(row, "fragments");
        if (!fragments || !fragments->is_array()) continue;
        double total = 0;
        for (const json& fragment : *fragments)
            total += number_of(fragment, "duration", kProbeDurationLimit).value_or(0);
        if (total > 0 && total <= kProbeDurationLimit) return total;
    }
    return std::nullopt;
}

// The languages of a "subtitles" or "automatic_captions" object: its keys that have tracks.
// YouTube lists a stream's chat replay as a subtitle, which is no language.
std::vector<std::string> languages_of(const json& document, const char* key) {
    std::vector<std::string> languages;
    const json* tracks = member(document, key);
    if (!tracks || !tracks->is_object()) return languages;
    for (const auto& [language, list] : tracks->items()) {
        if (languages.size() == kProbeLanguageLimit) break;  // the options list them all
        if (list.is_array() && !list.empty() && !language.empty() && language != "live_chat")
            languages.push_back(language);
    }
    std::ranges::sort(languages);
    return languages;
}

// A list's flat entries: each one's title and duration.
std::vector<ProbeEntry> entries_of(const json* entries) {
    std::vector<ProbeEntry> list;
    if (!entries || !entries->is_array()) return list;
    list.reserve(std::min(entries->size(), kProbeEntryLimit));
    for (const json& entry : *entries) {
        if (list.size() == kProbeEntryLimit) break;
        list.push_back(
            {text_of(entry, "title"), number_of(entry, "duration", kProbeDurationLimit)});
    }
    return list;
}

// A video's chapters that have a start and an end after it.
std::vector<ProbeChapter> chapters_of(const json& document) {
    std::vector<ProbeChapter> chapters;
    const json* list = member(document, "chapters");
    if (!list || !list->is_array()) return chapters;
    for (const json& chapter : *list) {
        if (chapters.size() == kProbeChapterLimit) break;
        const auto start = number_of(chapter, "start_time", kProbeDurationLimit);
        const auto end = number_of(chapter, "end_time", kProbeDurationLimit);
        if (start && end && *end > *start)
            chapters.push_back({*start, *end, text_of(chapter, "title")});
    }
    return chapters;
}

}  // namespace

std::vector<std::string> build_probe_arguments(
    const std::optional<std::filesystem::path>& ffmpeg_directory, std::string_view url) {
    // yt-dlp writes the ANSI code page into a pipe on Windows unless told otherwise.
    std::vector<std::string> args{"--dump-single-json", "--no-playlist", "--flat-playlist",
                                  "--encoding", "utf-8"};
    // The same FFmpeg as the download's: whether yt-dlp can merge decides what it offers.
    if (ffmpeg_directory) {
        args.emplace_back("--ffmpeg-location");
        args.emplace_back(path_to_utf8(*ffmpeg_directory));
    }
    args.emplace_back("--");
    args.emplace_back(url);
    return args;
}

std::expected<ProbeResult, Failure> parse_probe_json(std::string_view text) {
    const json document = json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object())
        return std::unexpected(Failure{FailureCode::ProbeAnswerUnreadable});
    ProbeResult result;
    result.title = text_of(document, "title");
    result.uploader = text_of(document, "uploader");
    if (result.uploader.empty()) result.uploader = text_of(document, "channel");
    result.thumbnail = thumbnail_of(document);
    result.duration = number_of(document, "duration", kProbeDurationLimit);

    const std::string type = text_of(document, "_type");
    if (type == "playlist" || type == "multi_video") {
        result.is_list = true;
        const json* entries = member(document, "entries");
        result.entries = entries_of(entries);
        if (const auto count = number_of(document, "playlist_count", kProbeCountLimit))
            result.list_count = static_cast<std::uint32_t>(*count);
        else if (entries && entries->is_array() &&
                 static_cast<double>(entries->size()) <= kProbeCountLimit)
            result.list_count = static_cast<std::uint32_t>(entries->size());
        return result;
    }
    result.subtitle_languages = languages_of(document, "subtitles");
    result.caption_languages = languages_of(document, "automatic_captions");
    result.language = text_of(document, "language");
    result.chapters = chapters_of(document);
    result.live_status = text_of(document, "live_status");
    if (result.live_status.empty() && member(document, "is_live") &&
        member(document, "is_live")->is_boolean() && member(document, "is_live")->get<bool>())
        result.live_status = "is_live";
    if (const json* formats = member(document, "formats"); formats && formats->is_array()) {
        std::size_t rows = 0;
        for (const json& row : *formats)
            rows += row.is_object();
        result.formats_left_out = rows > kProbeFormatLimit ? rows - kProbeFormatLimit : 0;
        std::size_t skip = result.formats_left_out;
        result.formats.reserve(rows - skip);
        for (const json& row : *formats) {
            if (!row.is_object()) continue;
            if (skip > 0) {
                --skip;
                continue;
            }
            result.formats.push_back(format_of(row));
        }
        if (!result.duration) result.duration = fragments_duration(*formats);
    } else if (member(document, "url")) {
        result.formats.push_back(format_of(document));  // a single file, described in place
    }
    return result;
}

// The answer is one line: kept up to a little over its limit, so that a longer one, cut, is
// still seen to be over it.
constexpr std::size_t kProbeLineBound = kProbeOutputLimit + 1024;

Cancellable<ProbeResult> run_probe(const ProbeRequest& request, std::stop_token stop,
                                   std::string* info_json) {
    std::string answer;
    std::string reason;
    bool too_large = false;
    auto outcome = run_yt_dlp(
        request.yt_dlp, build_probe_arguments(request.ffmpeg_directory, request.url),
        std::move(stop),
        [&](std::string_view line, OutputStream stream) {
            // Errors are yt-dlp's on stderr; the answer is JSON on stdout, where a
            // page's text cannot end its one line.
            if (stream == OutputStream::Stderr) {
                // The card says it without yt-dlp's jargon ("[generic] clip: ").
                if (auto error = yt_dlp_error_reason(line)) reason = without_jargon(*error);
            } else if (line.starts_with('{') && answer.empty() && !too_large) {
                // The whole document is one line; warnings and the like are lines of
                // their own.
                if (line.size() > kProbeOutputLimit)
                    too_large = true;
                else
                    answer.assign(line);
            }
        },
        {}, kProbeLineBound);
    if (!outcome) {
        if (is_cancelled(outcome.error()) || reason.empty())
            return std::unexpected(std::move(outcome.error()));
        return std::unexpected(JobError(std::move(reason)));
    }
    if (too_large) return std::unexpected(JobError(Failure{FailureCode::ProbeAnswerTooLarge}));
    if (answer.empty())
        return std::unexpected(reason.empty() ? JobError(Failure{FailureCode::ProbeToldNothing})
                                              : JobError(reason));
    auto parsed = parse_probe_json(answer);
    if (!parsed) return std::unexpected(JobError(std::move(parsed.error())));
    if (info_json) *info_json = std::move(answer);
    return std::move(*parsed);
}

JobBody probe_job_body(ProbeRequest request) {
    return [request = std::move(request)](std::stop_token stop,
                                          JobEventSender& events) -> Cancellable<> {
        // The page is read after this: signed media URLs it gives are at least this old.
        const auto asked = std::chrono::steady_clock::now();
        const auto before = file_stamp(request.yt_dlp);
        std::string info_json;
        auto result = run_probe(request, std::move(stop), &info_json);
        if (!result) return std::unexpected(std::move(result.error()));
        std::shared_ptr<const ProbeAnswer> answer;
        // A yt-dlp replaced meanwhile answers for neither.
        if (before && file_stamp(request.yt_dlp) == before)
            answer = std::make_shared<const ProbeAnswer>(
                ProbeAnswer{request.url, std::move(info_json), *before, asked});
        events.send({JobEvent::Probed{std::make_shared<const ProbeResult>(std::move(*result)),
                                      std::move(answer)}});
        return {};
    };
}

}  // namespace korvane
