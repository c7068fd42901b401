/*
 * Follows subtitle languages from the probe's JSON to the choices offered to the user. Parsing
 * yields sorted lists of own and automatic languages, which are then narrowed by the typed codes
 * and the automatic setting. Toggling edits that typed, comma-separated text. The last test runs
 * the same path through an App with fake jobs, where the current link and settings decide whether
 * anything is offered.
 */
#include "app/subtitle_languages.h"

#include <gtest/gtest.h>

#include "app/app.h"
#include "support/fake_jobs.h"
#include "support/temp_dir.h"
#include "yt_dlp/probe.h"

namespace korvane {
namespace {

// Tracks as yt-dlp lists them: each language a list of formats.
constexpr const char* kNone = R"({"title":"clip","url":"http://h/clip.mp4","ext":"mp4"})";
constexpr const char* kEmptyObjects = R"({"title":"clip","url":"http://h/clip.mp4",
  "subtitles":{},"automatic_captions":{}})";
// Here ja has both own and automatic tracks, so it tests that a language is offered once. The
// empty fr list and live_chat must not count as languages, and the two formats of en make one
// entry.
constexpr const char* kSome = R"({"title":"clip","url":"http://h/clip.mp4","language":"ja",
  "subtitles":{"ja":[{"ext":"vtt","url":"http://h/ja.vtt"}],
               "en":[{"ext":"vtt","url":"http://h/en.vtt"},{"ext":"srt","url":"http://h/en.srt"}],
               "live_chat":[{"ext":"json","url":"http://h/chat.json"}],
               "fr":[]},
  "automatic_captions":{"ja":[{"ext":"vtt","url":"http://h/ja-auto.vtt"}],
                        "de":[{"ext":"vtt","url":"http://h/de-auto.vtt"}]}})";
// A null in place of the subtitles object has to read as no subtitles, without failing the parse.
constexpr const char* kAutomaticOnly = R"({"title":"clip","url":"http://h/clip.mp4",
  "subtitles":null,
  "automatic_captions":{"en":[{"ext":"vtt","url":"http://h/en.vtt"}]}})";

// Returns an empty result when parsing fails, so the calling test goes on after the failure is
// recorded. ASSERT_TRUE would not compile here, because it needs a function that returns void.
ProbeResult parsed(const char* json) {
    const auto result = parse_probe_json(json);
    EXPECT_TRUE(result.has_value()) << json;
    return result.value_or(ProbeResult{});
}

// A site that translates its captions: the video's language with its "-orig" track and one
// with a region, among a hundred others.
ProbeResult translating_site() {
    std::string json = R"({"title":"talk","url":"http://h/v.mp4","language":"en",
      "subtitles":{"de":[{"ext":"vtt","url":"u"}]},"automatic_captions":{)";
    // Ten by ten letters give the 100 codes aa to jj. Among them are bc and ja, which a test
    // types, and de, which also has own subtitles.
    for (char a = 'a'; a <= 'j'; ++a)
        for (char b = 'a'; b <= 'j'; ++b)
            json += std::string("\"") + a + b + "\":[{\"ext\":\"vtt\",\"url\":\"u\"}],";
    json += R"("en-orig":[{"ext":"vtt","url":"u"}],"en-GB":[{"ext":"vtt","url":"u"}],)";
    json += R"("eng":[{"ext":"vtt","url":"u"}]}})";
    return parsed(json.c_str());
}

TEST(SubtitleLanguages, ParsedFromTheProbe) {
    struct Case {
        const char* name;
        const char* json;
        std::vector<std::string> subtitles, captions;
        std::string language;
    };
    const Case cases[] = {
        {"none", kNone, {}, {}, ""},
        {"empty objects", kEmptyObjects, {}, {}, ""},
        // Sorted; a language without tracks and the chat replay are none.
        {"some", kSome, {"en", "ja"}, {"de", "ja"}, "ja"},
        {"automatic only", kAutomaticOnly, {}, {"en"}, ""},
    };
    for (const Case& c : cases) {
        const ProbeResult probe = parsed(c.json);
        EXPECT_EQ(probe.subtitle_languages, c.subtitles) << c.name;
        EXPECT_EQ(probe.caption_languages, c.captions) << c.name;
        EXPECT_EQ(probe.language, c.language) << c.name;
    }
    const ProbeResult many = translating_site();
    // The 100 generated codes plus en-orig, en-GB and eng. Parsing keeps them all; the list is
    // shortened later, when languages are offered.
    EXPECT_EQ(many.caption_languages.size(), 103u);
}

// Writes the offered languages in their order as one line, so that a case can compare order and
// flags at once: "en ja* de(auto)" is three languages, with ja chosen and de automatic.
std::string codes(const std::vector<OfferedLanguage>& offered) {
    std::string text;
    for (const OfferedLanguage& language : offered) {
        if (!text.empty()) text += ' ';
        text += language.code;
        if (language.automatic) text += "(auto)";
        if (language.chosen) text += '*';
    }
    return text;
}

TEST(SubtitleLanguages, Offered) {
    struct Case {
        const char* name;
        ProbeResult probe;
        std::string typed;
        bool automatic;
        std::string offered;
    };
    // Typed codes are matched without the spaces around them, and one the video lacks, such as fr
    // or zz, adds nothing. In the last case de is not repeated as automatic, and eng is left out
    // because it merely begins with en. The typed ja,bc comes out as bc, ja, so the typed order
    // does not decide the offered one.
    const Case cases[] = {
        {"none", parsed(kNone), "en", true, ""},
        // Own tracks first; an auto track of a language the source has is offered once.
        {"own only", parsed(kSome), "", false, "en ja"},
        {"own and auto", parsed(kSome), " ja , fr", true, "en ja* de(auto)"},
        {"automatic only, not wanted", parsed(kAutomaticOnly), "en", false, ""},
        {"automatic only", parsed(kAutomaticOnly), "en", true, "en(auto)*"},
        // A hundred: the video's language with a region or "-orig", then those typed.
        {"many", translating_site(), "ja,bc,zz", true,
         "de en-GB(auto) en-orig(auto) bc(auto)* ja(auto)*"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codes(offered_languages(c.probe, c.typed, c.automatic)), c.offered) << c.name;
}

TEST(SubtitleLanguages, Toggle) {
    struct Case {
        const char* typed;
        const char* code;
        const char* after;
    };
    // Adding puts the code at the end; removing also drops spaces and empty entries, so " ,en,,"
    // without en is an empty text.
    const Case cases[] = {
        {"", "en", "en"},        {"en", "ja", "en,ja"},
        {"en, ja ", "ja", "en"}, {"en,ja", "en", "ja"},
        {" ,en,,", "en", ""},    {"en-US", "en", "en-US,en"},  // a code is its whole name
    };
    for (const Case& c : cases)
        EXPECT_EQ(toggle_language(c.typed, c.code), c.after) << c.typed << " / " << c.code;
}

// Only a finished probe of one video, with subtitles chosen by language, offers any.
TEST(SubtitleLanguages, OfTheLinksProbe) {
    test::TempDir dir;
    // Declared before the app, so the folder and the fake jobs are destroyed after it.
    test::FakeJobs jobs;
    AppServices services;
    services.tools.directory = dir.path();
    services.start_job = jobs.starter();
    App app(std::move(services));
    app.edit_settings().options.subtitles = SubtitleChoice::Languages;
    app.edit_settings().options.subtitle_languages = "en";
    EXPECT_TRUE(probed_subtitle_languages(app).empty()) << "no probe";

    ASSERT_TRUE(test::show_probe_answer(app, jobs, "https://v/a",
                                        std::make_shared<const ProbeResult>(parsed(kSome))));
    EXPECT_EQ(codes(probed_subtitle_languages(app)), "en* ja");
    // The same finished probe now offers de as well: the settings are read at each call, and no
    // new probe is needed.
    app.edit_settings().options.auto_subtitles = true;
    EXPECT_EQ(codes(probed_subtitle_languages(app)), "en* ja de(auto)");

    app.edit_settings().options.subtitles = SubtitleChoice::All;
    EXPECT_TRUE(probed_subtitle_languages(app).empty());
    // Restores the choice that offered languages before, so the empty result below can come only
    // from the changed link.
    app.edit_settings().options.subtitles = SubtitleChoice::Languages;
    app.edit_settings().url = "https://v/b";  // the link changed
    poll_link_probe(app);
    EXPECT_TRUE(probed_subtitle_languages(app).empty());
}

}  // namespace
}  // namespace korvane
