#include "download/download_options.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "download/download_job.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using Args = std::vector<std::string>;

// What yt-dlp is told for each option, by format and with or without FFmpeg.
TEST(OptionArguments, Table) {
    struct Case {
        const char* what;
        DownloadOptions options;
        const char* format;
        bool with_ffmpeg;
        Args expected;
    };
    const DownloadOptions defaults;
    const auto with = [&](auto change) {
        DownloadOptions options;
        change(options);
        return options;
    };
    const auto named_subtitles = with([](DownloadOptions& o) {
        o.subtitles = SubtitleChoice::Languages;
        o.subtitle_languages = " en, ja ,";
    });
    const auto all_subtitles_auto = with([](DownloadOptions& o) {
        o.subtitles = SubtitleChoice::All;
        o.auto_subtitles = true;
        o.embed_metadata = false;
        o.embed_chapters = false;
    });
    const auto nothing_embedded = with([](DownloadOptions& o) {
        o.embed_metadata = false;
        o.embed_chapters = false;
        o.thumbnail = ThumbnailChoice::Never;
    });
    const auto cover_always = with([](DownloadOptions& o) {
        o.embed_metadata = false;
        o.embed_chapters = false;
        o.thumbnail = ThumbnailChoice::Always;
    });
    const Args details{"--embed-metadata", "--embed-chapters"};
    const Case cases[] = {
        {"defaults, mp4", defaults, "mp4", true, details},
        {"defaults, mkv", defaults, "mkv", true, details},
        {"defaults, webm", defaults, "webm", true, details},
        {"defaults, avi: no chapters in avi", defaults, "avi", true, {"--embed-metadata"}},
        {"defaults, mp3: a cover",
         defaults,
         "mp3",
         true,
         {"--embed-metadata", "--embed-chapters", "--embed-thumbnail"}},
        {"defaults, m4a: a cover",
         defaults,
         "m4a",
         true,
         {"--embed-metadata", "--embed-chapters", "--embed-thumbnail"}},
        {"defaults without FFmpeg: nothing", defaults, "mp4", false, {}},
        {"defaults without FFmpeg, mp3", defaults, "mp3", false, {}},
        {"nothing embedded", nothing_embedded, "m4a", true, {}},
        {"cover always, mp4", cover_always, "mp4", true, {"--embed-thumbnail"}},
        {"cover always, mkv", cover_always, "mkv", true, {"--embed-thumbnail"}},
        {"cover always, never webm", cover_always, "webm", true, {}},
        {"cover always, never avi", cover_always, "avi", true, {}},
        {"named subtitles embedded in mp4 as SubRip",
         named_subtitles,
         "mp4",
         true,
         {"--write-subs", "--sub-langs", "en,ja", "--embed-subs", "--convert-subs", "srt",
          "--compat-options", "no-keep-subs", "--embed-metadata", "--embed-chapters"}},
        {"named subtitles embedded in webm as WebVTT",
         named_subtitles,
         "webm",
         true,
         {"--write-subs", "--sub-langs", "en,ja", "--embed-subs", "--convert-subs", "vtt",
          "--compat-options", "no-keep-subs", "--embed-metadata", "--embed-chapters"}},
        {"all subtitles with auto ones into mkv",
         all_subtitles_auto,
         "mkv",
         true,
         {"--write-subs", "--write-auto-subs", "--sub-langs", "all,-live_chat", "--embed-subs",
          "--convert-subs", "srt", "--compat-options", "no-keep-subs"}},
        {"subtitles beside an avi as SubRip",
         all_subtitles_auto,
         "avi",
         true,
         {"--write-subs", "--write-auto-subs", "--sub-langs", "all,-live_chat", "--convert-subs",
          "srt"}},
        {"subtitles beside an mp3 as SubRip, and its cover",
         all_subtitles_auto,
         "mp3",
         true,
         {"--write-subs", "--write-auto-subs", "--sub-langs", "all,-live_chat", "--convert-subs",
          "srt", "--embed-thumbnail"}},
        {"subtitles without FFmpeg: as served",
         named_subtitles,
         "mp4",
         false,
         {"--write-subs", "--sub-langs", "en,ja"}},
        {"cookies from firefox",
         with([](DownloadOptions& o) { o.cookies = CookieSource::Firefox; }),
         "mp4",
         false,
         {"--cookies-from-browser", "firefox"}},
        {"cookies from vivaldi",
         with([](DownloadOptions& o) { o.cookies = CookieSource::Vivaldi; }),
         "mp4",
         false,
         {"--cookies-from-browser", "vivaldi"}},
        {"cookies from edge",
         with([](DownloadOptions& o) { o.cookies = CookieSource::Edge; }),
         "mp4",
         false,
         {"--cookies-from-browser", "edge"}},
        {"a cookies file",
         with([](DownloadOptions& o) {
             o.cookies = CookieSource::File;
             o.cookies_file = " /home/u/cookies.txt ";
             o.cookies = CookieSource::File;
         }),
         "mp4",
         false,
         {"--cookies", "/home/u/cookies.txt"}},
        {"a file named but not chosen",
         with([](DownloadOptions& o) { o.cookies_file = "/home/u/cookies.txt"; }),
         "mp4",
         false,
         {}},
        {"limits",
         with([](DownloadOptions& o) {
             o.limit_rate = " 1.5M";
             o.proxy = "socks5://127.0.0.1:1080 ";
         }),
         "mp4",
         false,
         {"--limit-rate", "1.5M", "--proxy", "socks5://127.0.0.1:1080"}},
        {"overwrite",
         with([](DownloadOptions& o) { o.existing_file = ExistingFile::Overwrite; }),
         "mp4",
         false,
         {"--force-overwrites"}},
        {"keep both is korvane's own",
         with([](DownloadOptions& o) { o.existing_file = ExistingFile::KeepBoth; }),
         "mp4",
         false,
         {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(option_arguments(c.options, c.format, c.with_ffmpeg), c.expected) << c.what;
}

// The options come after the format's and before the fixed ones; the URL stays last.
TEST(OptionArguments, PlacedBeforeTheFixedOnes) {
    const FormatRequest format{"res", "b", {"--remux-video", "mkv"}};
    const Args options{"--proxy", "http://p:8080"};
    const Args args = build_yt_dlp_arguments("t", format, std::nullopt, "u", options);
    const Args without = build_yt_dlp_arguments("t", format, std::nullopt, "u");
    ASSERT_EQ(args.size(), without.size() + 2);
    const auto at = std::ranges::find(args, "--proxy") - args.begin();
    EXPECT_EQ(args[static_cast<std::size_t>(at) - 1], "mkv");
    EXPECT_EQ(args[static_cast<std::size_t>(at) + 1], "http://p:8080");
    EXPECT_EQ(args.back(), "u");
}

TEST(OptionChecks, RateLimits) {
    // As yt-dlp takes them: the bytes a second rounded half to even must not be zero.
    for (const char* good : {"500K", "2M", "1.5M", "800", "1G", "2m", "10k", "0.5M", "007K", "0.6",
                             "1", "0.0005K", "0.001K"})
        EXPECT_TRUE(is_valid_rate_limit(good)) << good;
    for (const char* bad :
         {"",    "K",  "0",   "0K", "0.0M", "1.5.2M", "1.M", ".5M", "1MB",     "1 M",
          "-1M", "1T", "1e3", "M1", "1,5M", "１M",    "0.4", "0.5", "0.0004K", "0.00000001M"})
        EXPECT_FALSE(is_valid_rate_limit(bad)) << bad;
}

TEST(OptionChecks, Proxies) {
    for (const char* good :
         {"http://127.0.0.1:8080", "https://proxy.example.com", "socks5://127.0.0.1:1080",
          "socks5h://localhost:9050/", "socks4://10.0.0.1:1", "socks4a://host:65535",
          "http://user:pass@proxy.example.com:3128", "http://[::1]:8080", "http://[2001:db8::1]"})
        EXPECT_TRUE(is_valid_proxy(good)) << good;
    for (const char* bad : {"",
                            "127.0.0.1:8080",
                            "ftp://h:21",
                            "HTTP://h",
                            "http://",
                            "http://:80",
                            "http://h:0",
                            "http://h:65536",
                            "http://h:80x",
                            "http://h:",
                            "http://h p:80",
                            "http://h:80 ",
                            " http://h",
                            "http://h\t:80",
                            "http://h\n",
                            "http://h\x7f",
                            "http://h/path",
                            "http://h?x=1",
                            "http://@h",
                            "http://h..e",
                            "http://.h",
                            "http://[::1",
                            "http://[]",
                            "http://h_x",
                            "socks6://h"})
        EXPECT_FALSE(is_valid_proxy(bad)) << bad;
}

TEST(OptionChecks, SubtitleLanguages) {
    EXPECT_EQ(subtitle_language_list("en,ja"), "en,ja");
    EXPECT_EQ(subtitle_language_list(" en , ja ,, "), "en,ja");
    EXPECT_EQ(subtitle_language_list("en.*,pt-BR,zh_Hans"), "en.*,pt-BR,zh_Hans");
    for (const char* none : {"", " , ", "en ja", "en;ja", "en,--exec", "ja,日本語"})
        EXPECT_EQ(subtitle_language_list(none), "") << none;
}

// A bad option says what to change; a good one, or none, passes.
TEST(OptionChecks, WholeOptions) {
    test::TempDir dir;
    test::write_file(dir / "cookies.txt", "# Netscape HTTP Cookie File\n");
    EXPECT_TRUE(check_options({}, Language::English));

    DownloadOptions options;
    options.limit_rate = "fast";
    auto checked = check_options(options, Language::English);
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find("\"fast\""), std::string::npos) << checked.error();
    EXPECT_FALSE(check_options(options, Language::Japanese).error().empty());

    options = {};
    options.proxy = "localhost:8080";
    checked = check_options(options, Language::English);
    ASSERT_FALSE(checked);
    EXPECT_NE(checked.error().find("localhost:8080"), std::string::npos);

    options = {};
    options.subtitles = SubtitleChoice::Languages;
    EXPECT_FALSE(check_options(options, Language::English));
    options.subtitle_languages = "en";
    EXPECT_TRUE(check_options(options, Language::English));

    options = {};
    options.cookies = CookieSource::File;
    EXPECT_FALSE(check_options(options, Language::English));
    options.cookies_file = (dir / "missing.txt").string();
    EXPECT_FALSE(check_options(options, Language::English));
    options.cookies_file = dir.path().string();  // a folder
    EXPECT_FALSE(check_options(options, Language::English));
    options.cookies_file = (dir / "cookies.txt").string();
    EXPECT_TRUE(check_options(options, Language::English));
    // A file typed but not chosen is never looked at.
    options.cookies = CookieSource::Chrome;
    options.cookies_file = "missing";
    EXPECT_TRUE(check_options(options, Language::English));
}

// config.json: absent members read as the defaults and defaults are written as absent, so a file
// from before the options reads and writes back byte for byte.
TEST(OptionConfig, RoundTripWithAndWithoutMembers) {
    AppConfig before;
    before.video_format = "mp4";
    const std::string old_file = serialize_config(before);
    const auto old_config = parse_config(old_file);
    ASSERT_TRUE(old_config);
    EXPECT_EQ(old_config->options, DownloadOptions{});
    AppConfig rewritten = *old_config;
    rewritten.options = DownloadOptions{};
    EXPECT_EQ(serialize_config(rewritten), old_file);

    DownloadOptions changed{
        .subtitles = SubtitleChoice::Languages,
        .subtitle_languages = "en,ja",
        .auto_subtitles = true,
        .embed_metadata = false,
        .embed_chapters = false,
        .thumbnail = ThumbnailChoice::Always,
        .cookies = CookieSource::File,
        .cookies_file = "/home/ユーザー/cookies.txt",
        .limit_rate = "2M",
        .proxy = "socks5://127.0.0.1:1080",
        .existing_file = ExistingFile::KeepBoth,
    };
    AppConfig config = *old_config;
    config.options = changed;
    const std::string text = serialize_config(config);
    EXPECT_TRUE(text.starts_with(old_file.substr(0, old_file.size() - 2))) << text;
    EXPECT_NE(text.find("\"cookies\": \"file\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"existing_file\": \"keep_both\""), std::string::npos) << text;
    EXPECT_NE(text.find("\"embed_metadata\": false"), std::string::npos) << text;
    const auto back = parse_config(text);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, config);
    EXPECT_EQ(back->options, changed);

    // Every choice of every list reads back as itself.
    for (std::size_t i = 0; i < kCookieNames.size(); ++i) {
        DownloadOptions options;
        options.cookies = static_cast<CookieSource>(i);
        options.existing_file = static_cast<ExistingFile>(i % kExistingFileNames.size());
        options.thumbnail = static_cast<ThumbnailChoice>(i % kThumbnailNames.size());
        options.subtitles = static_cast<SubtitleChoice>(i % kSubtitleNames.size());
        AppConfig each;
        each.options = options;
        EXPECT_EQ(parse_config(serialize_config(each))->options, options) << i;
    }

    // Words of a later version read as the default; a member of the wrong type rejects the
    // file, as for every other member.
    const auto later = parse_config(
        R"({"cookies": "netscape-navigator", "existing_file": "ask", "embed_thumbnail": 1.5e0,
            "subtitles": "some"})");
    EXPECT_FALSE(later);
    const auto unknown = parse_config(R"({"cookies": "lynx", "existing_file": "ask"})");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->options, DownloadOptions{});
    EXPECT_FALSE(parse_config(R"({"embed_metadata": "yes"})"));
    EXPECT_FALSE(parse_config(R"({"limit_rate": 5})"));
    const auto nulls = parse_config(R"({"embed_metadata": null, "proxy": null})");
    ASSERT_TRUE(nulls);
    EXPECT_EQ(*nulls, AppConfig{});
}

// Every member of the table, changed alone from its default, is the one option member written
// and reads back as itself; a boolean one that names a yt-dlp flag adds it while set and only
// then.
TEST(OptionConfig, EveryMemberOfTheTableAlone) {
    const std::string plain = serialize_config(AppConfig{});
    for (const OptionMember& member : kOptionMembers) {
        AppConfig config;
        DownloadOptions& options = config.options;
        switch (member.kind) {
            case OptionKind::Flag:
                options.*member.flag = !(options.*member.flag);
                break;
            case OptionKind::Text:
                options.*member.text = "x";
                break;
            case OptionKind::Choice:
                member.set_choice(options, (member.choice_of(options) + 1) % member.words.size());
                break;
        }
        const std::string text = serialize_config(config);
        EXPECT_NE(text.find('"' + std::string(member.name) + "\": "), std::string::npos) << text;
        EXPECT_EQ(std::ranges::count(text, '\n'), std::ranges::count(plain, '\n') + 1) << text;
        const auto back = parse_config(text);
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(back->options, options) << member.name;
        if (member.kind != OptionKind::Flag || member.argument.empty()) continue;
        DownloadOptions flagged;
        flagged.subtitles = SubtitleChoice::All;
        for (const bool set : {true, false}) {
            flagged.*member.flag = set;
            const Args args = option_arguments(flagged, "mp4", /*with_ffmpeg=*/true);
            EXPECT_EQ(std::ranges::count(args, member.argument), set ? 1 : 0) << member.name;
        }
    }
}

TEST(KeepBoth, FirstFreeNumberedName) {
    test::TempDir dir;
    EXPECT_EQ(numbered_name_if_taken(dir / "Clip.mp4", "mp4"), std::nullopt);
    test::write_file(dir / "Clip.mp4", "");
    EXPECT_EQ(numbered_name_if_taken(dir / "Clip.mp4", "mp4"), dir / "Clip (2).mp4");
    test::write_file(dir / "Clip (2).mp4", "");
    test::write_file(dir / "Clip (3).mkv", "");  // another extension is no clash
    EXPECT_EQ(numbered_name_if_taken(dir / "Clip.mp4", "mp4"), dir / "Clip (3).mp4");
    EXPECT_EQ(numbered_name_if_taken(dir / "Clip.mp4", ""), dir / "Clip (3).mp4");
    // yt-dlp names the file it fetches; a conversion gives it the format's extension.
    test::write_file(dir / "Song.mp3", "");
    EXPECT_EQ(numbered_name_if_taken(dir / "Song.webm", "mp3"), dir / "Song (2).webm");
    EXPECT_EQ(numbered_name_if_taken(dir / "Song.webm", "m4a"), std::nullopt);
    test::write_file(dir / "Song (2).webm", "");
    EXPECT_EQ(numbered_name_if_taken(dir / "Song.webm", "mp3"), dir / "Song (3).webm");
    test::write_file(dir / "a.b.mkv", "");
    EXPECT_EQ(numbered_name_if_taken(dir / "a.b.mkv", "mkv"), dir / "a.b (2).mkv");

    // The name alone (yt-dlp runs in its folder), its own "%" kept literal; the extension is
    // yt-dlp's.
    EXPECT_EQ(output_template_for(std::filesystem::path("/v/100%/50% off (2).mp4")),
              "50%% off (2).%(ext)s");
}

}  // namespace
}  // namespace korvane
