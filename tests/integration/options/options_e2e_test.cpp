// The download options through the App with a real yt-dlp and FFmpeg: subtitles, details and
// cover checked with ffprobe, a cookies.txt the host requires, and the three answers to a name
// that is taken.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "integration/formats/corpus.h"
#include "support/media_server.h"
#include "support/temp_dir.h"
#include "yt_dlp/probe.h"

namespace korvane {
namespace {

using formats_test::files_in;
using formats_test::make_app;
using formats_test::run_all;
using formats_test::run_output;
using namespace std::chrono_literals;

constexpr const char* kCookie = "session=letmein";

// The yt-dlp under test: Debian's, or the one the environment names.
std::string yt_dlp_program() {
    const char* other = std::getenv("KORVANE_TEST_YT_DLP");
    return other && *other ? other : KORVANE_YT_DLP;
}

int run(const std::string& command) {
    return std::system(command.c_str());
}

// options_server.py over a folder; stopped when the object goes, and by itself in any case.
class OptionsServer : public test::ServerProcess {
  public:
    explicit OptionsServer(const std::filesystem::path& root)
        : ServerProcess(std::string(KORVANE_PYTHON) + " " + KORVANE_OPTIONS_SERVER + " --root '" +
                        root.string() + "' --cookie " + kCookie + " --lifetime 280") {}
};

// A page as a site gives it: a title and description, a video with a poster and an English
// WebVTT track.
constexpr const char* kPage = R"(<!DOCTYPE html>
<html><head><title>Options Clip</title>
<meta property="og:title" content="Options Clip">
<meta property="og:description" content="A clip with subtitles and a cover">
</head><body>
<video poster="cover.jpg" controls><source src="clip.mp4" type="video/mp4">
<track kind="subtitles" src="sub.vtt" srclang="en" label="English"></video>
</body></html>
)";

constexpr const char* kSubtitles =
    "WEBVTT\n\n00:00:00.000 --> 00:00:01.500\nHello from the subtitle\n";

class OptionsEndToEnd : public testing::Test {
  protected:
    void SetUp() override {
        for (const char* folder : {"", "private"}) {
            const auto site = dir_ / "site" / folder;
            std::filesystem::create_directories(site);
            test::write_file(site / "page.html", kPage);
            test::write_file(site / "sub.vtt", kSubtitles);
        }
        const std::string ffmpeg = std::string(KORVANE_FFMPEG) + " -loglevel error -y ";
        const auto site = dir_ / "site";
        ASSERT_EQ(run(ffmpeg +
                      "-f lavfi -i testsrc2=size=320x240:rate=5 -f lavfi -i "
                      "sine=frequency=440:sample_rate=48000 -t 2 -c:v libx264 -preset ultrafast "
                      "-pix_fmt yuv420p -c:a aac -shortest '" +
                      (site / "clip.mp4").string() + "'"),
                  0);
        // Another picture size: the file a clash finds in the folder.
        ASSERT_EQ(run(ffmpeg +
                      "-f lavfi -i testsrc2=size=160x120:rate=5 -t 1 -c:v libx264 -preset "
                      "ultrafast -pix_fmt yuv420p '" +
                      (dir_ / "other.mp4").string() + "'"),
                  0);
        ASSERT_EQ(run(ffmpeg + "-f lavfi -i color=c=red:size=320x180 -frames:v 1 '" +
                      (site / "cover.jpg").string() + "'"),
                  0);
        for (const char* file : {"clip.mp4", "cover.jpg"})
            std::filesystem::copy_file(site / file, site / "private" / file);
        server_ = std::make_unique<OptionsServer>(site);
        ASSERT_NE(server_->port(), 0);
    }

    // A tool folder of its own (config.json lives there) with yt-dlp, FFmpeg and ffprobe.
    App app_in(std::string_view name) {
        const auto tools = dir_ / ("tools-" + std::string(name));
        std::filesystem::create_directories(tools);
        std::filesystem::copy_file(yt_dlp_program(), tools / "yt-dlp");
        std::filesystem::create_symlink(KORVANE_FFMPEG, tools / "ffmpeg");
        std::filesystem::create_symlink(KORVANE_FFPROBE, tools / "ffprobe");
        App app = make_app(tools, dir_ / "out" / name);
        app.edit_settings().url = server_->url("/page.html");
        return app;
    }

    // Runs one download to its end.
    static void download(App& app) {
        formats_test::press_download(app);
        const auto deadline = std::chrono::steady_clock::now() + 120s;
        while (app.is_downloading() && std::chrono::steady_clock::now() < deadline) {
            app.drain_job_events();
            std::this_thread::sleep_for(20ms);
        }
        ASSERT_FALSE(app.is_downloading()) << app.shown_log().text;
    }

    static nlohmann::json probe(const std::filesystem::path& file) {
        return nlohmann::json::parse(
            run_output(std::string(KORVANE_FFPROBE) +
                       " -v error -show_entries stream=codec_type,codec_name,height:stream_"
                       "disposition=attached_pic:stream_tags=language,mimetype:format_tags -of "
                       "json '" +
                       file.string() + "'"),
            nullptr, false);
    }

    // The names of the files in folder with that extension.
    static std::vector<std::string> named(const std::filesystem::path& folder,
                                          std::string_view extension) {
        std::vector<std::string> names;
        for (const auto& file : files_in(folder))
            if (file.extension() == extension) names.push_back(file.filename().string());
        std::ranges::sort(names);
        return names;
    }

    test::TempDir dir_;
    std::unique_ptr<OptionsServer> server_;
};

// One download a format, side by side: subtitles embedded where the container holds them
// (mov_text in mp4, SubRip in mkv, WebVTT in webm) and as .srt beside avi and mp3; the title in
// the file; the poster as cover in mp4, mkv and mp3; nothing left over beside the file.
TEST_F(OptionsEndToEnd, SubtitlesDetailsAndCoverByFormat) {
    struct Row {
        const char* format;
        const char* subtitle_codec;  // embedded; empty: a .srt beside the file
        bool cover;
    };
    const Row rows[] = {{"mp4", "mov_text", true},
                        {"mkv", "subrip", true},
                        {"webm", "webvtt", false},  // webm takes no cover
                        {"avi", "", false},
                        {"mp3", "", true}};
    std::vector<App> apps;
    for (const Row& row : rows) {
        App app = app_in(row.format);
        app.edit_settings().video_format = row.format;
        app.edit_settings().options.subtitles = SubtitleChoice::Languages;
        app.edit_settings().options.subtitle_languages = "en";
        app.edit_settings().options.thumbnail = ThumbnailChoice::Always;
        apps.push_back(std::move(app));
    }
    for (App& app : apps)
        formats_test::press_download(app);
    run_all(apps);

    for (std::size_t i = 0; i < apps.size(); ++i) {
        const Row& row = rows[i];
        SCOPED_TRACE(row.format);
        const App& app = apps[i];
        ASSERT_TRUE(app.status_line().starts_with("Download complete: "))
            << app.status_line() << app.shown_log().text;
        const auto out = dir_ / "out" / row.format;
        const auto media = named(out, std::string(".") + row.format);
        ASSERT_EQ(media.size(), 1u) << app.shown_log().text;
        const nlohmann::json info = probe(out / media.front());
        ASSERT_FALSE(info.is_discarded());
        std::string subtitle_codec;
        bool cover = false;
        for (const auto& stream : info["streams"]) {
            if (stream.value("codec_type", "") == "subtitle") {
                subtitle_codec = stream.value("codec_name", "");
                EXPECT_EQ(stream["tags"].value("language", ""), "eng");
            }
            if (stream.contains("disposition") && stream["disposition"].value("attached_pic", 0))
                cover = true;
            if (stream.value("codec_type", "") == "attachment" && stream.contains("tags") &&
                stream["tags"].value("mimetype", "").starts_with("image/"))
                cover = true;
        }
        EXPECT_EQ(subtitle_codec, row.subtitle_codec) << info.dump();
        EXPECT_EQ(cover, row.cover) << info.dump();
        // Tag names differ by container ("title", "TITLE"); the title is there by some name.
        EXPECT_NE(info["format"]["tags"].dump().find("Options Clip"), std::string::npos)
            << info.dump();
        if (std::string_view(row.format) == "mp4") {
            EXPECT_EQ(info["format"]["tags"].value("description", ""),
                      "A clip with subtitles and a cover");
        }
        // Only the file, and a SubRip file beside it where it holds none.
        const std::size_t beside = *row.subtitle_codec ? 0 : 1;
        EXPECT_EQ(files_in(out).size(), 1 + beside) << app.shown_log().text;
        const auto srt = named(out, ".srt");
        ASSERT_EQ(srt.size(), beside);
        if (beside) {
            EXPECT_TRUE(srt.front().ends_with(".en.srt")) << srt.front();
            EXPECT_NE(test::read_file(out / srt.front()).find("Hello from the subtitle"),
                      std::string::npos);
        }
    }
}

// A page that the host serves only with its cookie: the cookies.txt chosen opens it; without it
// the host says no, and the status names the refusal.
TEST_F(OptionsEndToEnd, CookiesFileOpensAPrivatePage) {
    const auto cookies = dir_ / "cookies.txt";
    test::write_file(cookies,
                     "# Netscape HTTP Cookie File\n127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\t"
                     "letmein\n");
    App with = app_in("with");
    with.edit_settings().url = server_->url("/private/page.html");
    with.edit_settings().options.cookies = CookieSource::File;
    with.edit_settings().options.cookies_file = cookies.string();
    App without = app_in("without");
    without.edit_settings().url = server_->url("/private/page.html");
    std::vector<App> apps;
    apps.push_back(std::move(with));
    apps.push_back(std::move(without));
    for (App& app : apps)
        formats_test::press_download(app);
    run_all(apps);

    EXPECT_TRUE(apps[0].status_line().starts_with("Download complete: "))
        << apps[0].status_line() << apps[0].shown_log().text;
    EXPECT_EQ(named(dir_ / "out" / "with", ".mp4").size(), 1u);
    EXPECT_TRUE(apps[1].status_line().starts_with("Download failed:")) << apps[1].status_line();
    EXPECT_NE(apps[1].status_line().find("403"), std::string::npos) << apps[1].status_line();
    EXPECT_TRUE(files_in(dir_ / "out" / "without").empty());
    // Only the choice is kept: the file's path, never what it holds.
    const std::string config = test::read_file(dir_ / "tools-with" / "config.json");
    EXPECT_NE(config.find("\"cookies\": \"file\""), std::string::npos) << config;
    EXPECT_EQ(config.find("letmein"), std::string::npos) << config;
    EXPECT_EQ(apps[0].shown_log().text.find("letmein"), std::string::npos)
        << apps[0].shown_log().text;
}

// A host name that never resolves (.invalid), reached through the proxy named: every request,
// the page's and the video's, went there.
TEST_F(OptionsEndToEnd, ProxyCarriesTheRequests) {
    App app = app_in("proxy");
    app.edit_settings().url = "http://korvane-proxied.invalid/page.html";
    app.edit_settings().options.proxy = server_->url("");
    download(app);
    EXPECT_TRUE(app.status_line().starts_with("Download complete: "))
        << app.status_line() << app.shown_log().text;
    EXPECT_EQ(named(dir_ / "out" / "proxy", ".mp4").size(), 1u);
}

// The name is taken by another video: skip leaves it, keep both numbers the new one, overwrite
// replaces it.
TEST_F(OptionsEndToEnd, NameClashChoices) {
    App app = app_in("clash");
    download(app);
    ASSERT_TRUE(app.status_line().starts_with("Download complete: "))
        << app.status_line() << app.shown_log().text;
    const auto out = dir_ / "out" / "clash";
    const auto first = named(out, ".mp4");
    ASSERT_EQ(first.size(), 1u);
    const std::string name = first.front();  // as yt-dlp names the page's video
    const std::string stem = name.substr(0, name.size() - 4);
    std::filesystem::copy_file(dir_ / "other.mp4", out / name,
                               std::filesystem::copy_options::overwrite_existing);
    const auto height = [&](const std::string& file) {
        const nlohmann::json info = probe(out / file);
        for (const auto& stream : info["streams"])
            if (stream.value("codec_type", "") == "video") return stream.value("height", 0);
        return 0;
    };
    ASSERT_EQ(height(name), 120);

    download(app);  // skip, as before the options
    EXPECT_EQ(app.status_line(), "Already in the folder, nothing downloaded: " + name)
        << app.shown_log().text;
    EXPECT_EQ(height(name), 120);
    EXPECT_EQ(named(out, ".mp4").size(), 1u);

    app.edit_settings().options.existing_file = ExistingFile::KeepBoth;
    download(app);
    EXPECT_TRUE(app.status_line().starts_with("Download complete: "))
        << app.status_line() << app.shown_log().text;
    download(app);
    EXPECT_TRUE(app.status_line().starts_with("Download complete: "))
        << app.status_line() << app.shown_log().text;
    EXPECT_EQ(named(out, ".mp4"),
              (std::vector<std::string>{stem + " (2).mp4", stem + " (3).mp4", name}));
    EXPECT_EQ(height(name), 120);
    EXPECT_EQ(height(stem + " (2).mp4"), 240);
    EXPECT_EQ(height(stem + " (3).mp4"), 240);

    app.edit_settings().options.existing_file = ExistingFile::Overwrite;
    download(app);
    EXPECT_TRUE(app.status_line().starts_with("Download complete: "))
        << app.status_line() << app.shown_log().text;
    EXPECT_EQ(height(name), 240);
    EXPECT_EQ(named(out, ".mp4").size(), 3u);
}

// A link found already in the folder (as another quality of it is, under the same name) is
// fetched again from its row, beside the file there; its bar read nothing fetched before.
TEST_F(OptionsEndToEnd, AlreadyInTheFolderCanBeDownloadedKeepingBoth) {
    App app = app_in("again");
    download(app);
    const auto out = dir_ / "out" / "again";
    ASSERT_EQ(named(out, ".mp4").size(), 1u) << app.status_line() << app.shown_log().text;
    download(app);
    ASSERT_TRUE(app.status_line().starts_with("Already in the folder, nothing downloaded: "))
        << app.status_line();
    const QueueItem& found = app.queue().back();
    ASSERT_EQ(found.state, ItemState::AlreadyThere);
    EXPECT_EQ(app.shown_progress(), 0.0f) << "nothing was fetched";

    app.download_keeping_both(found.id);
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (app.is_downloading() && std::chrono::steady_clock::now() < deadline) {
        app.drain_job_events();
        std::this_thread::sleep_for(20ms);
    }
    EXPECT_TRUE(app.status_line().starts_with("Download complete: "))
        << app.status_line() << app.shown_log().text;
    EXPECT_EQ(app.shown_progress(), 1.0f);
    EXPECT_EQ(named(out, ".mp4").size(), 2u);
    EXPECT_EQ(app.settings().options.existing_file, ExistingFile::Skip)
        << "the choice of the window stays";
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The probe of the page names the languages of its subtitle tracks, which the Options then
// offer; the page has no auto-generated ones.
TEST_F(OptionsEndToEnd, ProbeNamesTheSubtitleLanguages) {
    const auto tools = dir_ / "tools-probe";
    std::filesystem::create_directories(tools);
    std::filesystem::copy_file(yt_dlp_program(), tools / "yt-dlp");
    const ProbeRequest request{.yt_dlp = tools / "yt-dlp",
                               .ffmpeg_directory = std::nullopt,
                               .url = server_->url("/page.html")};
    const auto probed = run_probe(request, std::stop_token());
    ASSERT_TRUE(probed.has_value()) << error_text(probed.error());
    EXPECT_EQ(probed->subtitle_languages, std::vector<std::string>{"en"});
    EXPECT_TRUE(probed->caption_languages.empty());
}

}  // namespace
}  // namespace korvane
