// What the card chooses of a link, through the App as the window uses it (the link probed by
// yt-dlp, the card's choice edited, Download) against sources made by ffmpeg at test time: some
// of a list's items, a part of a clip cut exactly or fast, each chapter as a file, exact DASH
// streams; and SponsorBlock's segments cut out with a local server as the API.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "app/link_probe.h"
#include "corpus.h"
#include "download/download_job.h"
#include "download/download_options.h"
#include "support/media_server.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using namespace formats_test;

// tests/fixtures/choices_server.py over root: byte ranges, and a SponsorBlock API.
class ChoicesServer : public test::ServerProcess {
  public:
    ChoicesServer(const std::filesystem::path& root, const std::filesystem::path& segments)
        : ServerProcess(std::string(KORVANE_PYTHON) + " " + KORVANE_CHOICES_SERVER + " --root '" +
                        root.string() + "' --segments '" + segments.string() + "' --lifetime 300") {
    }
};

void run_ffmpeg(const std::string& args) {
    ASSERT_EQ(std::system((std::string(KORVANE_FFMPEG) + " -y -loglevel error " + args).c_str()), 0)
        << args;
}

// A 10 s clip at 25 frames a second with a key frame every 2 s, its index first so that a
// part can be read from the middle.
void make_clip(const std::filesystem::path& file, const std::string& more = {}) {
    run_ffmpeg("-f lavfi -i testsrc2=size=320x240:rate=25 -f lavfi -i sine=frequency=440 " + more +
               " -t 10 -map 0:v -map 1:a -c:v libx264 -preset ultrafast -pix_fmt yuv420p -g 50 "
               "-keyint_min 50 -sc_threshold 0 -c:a aac -b:a 64k -movflags +faststart '" +
               file.string() + "'");
}

// The picture's length: a chapter split from a file keeps the whole's chapter track, which
// makes the container's own figure the whole's.
double duration_of(const std::filesystem::path& file) {
    const std::string out =
        run_output(std::string(KORVANE_FFPROBE) +
                   " -v error -select_streams v:0 -show_entries stream=duration -of csv=p=0 '" +
                   file.string() + "'");
    return out.empty() ? -1.0 : std::stod(out);
}

// The link probed as the URL field's own, by the tool folder's yt-dlp.
bool probed(App& app, const std::string& url) {
    app.edit_settings().url = url;
    const auto deadline = std::chrono::steady_clock::now() + 120s;
    while (std::chrono::steady_clock::now() < deadline) {
        poll_link_probe(app, std::chrono::steady_clock::now() + kProbeDelay * 2);
        const ProbeStatus status = app.link_probe().status;
        if (status == ProbeStatus::Done) return true;
        if (status == ProbeStatus::Failed) {
            ADD_FAILURE() << failure_text(Language::English, app.link_probe().error);
            return false;
        }
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

std::vector<std::filesystem::path> files_with(const std::filesystem::path& dir,
                                              std::string_view extension) {
    std::vector<std::filesystem::path> found;
    for (const auto& file : files_in(dir))
        if (file.extension() == extension) found.push_back(file);
    std::ranges::sort(found);
    return found;
}

struct Choices : testing::Test {
    test::TempDir dir;
    std::filesystem::path site = dir / "site";
    std::filesystem::path out = dir / "out";
    std::optional<ChoicesServer> server;
    std::vector<App> apps;

    void SetUp() override {
        std::filesystem::create_directories(site);
        std::ofstream(dir / "segments.json") << "[]";
    }
    void serve() {
        server.emplace(site, dir / "segments.json");
        ASSERT_NE(server->port(), 0);
    }
    App& app(const std::string& name = "tools") {
        apps.push_back(make_app(make_tools(dir / name, true, test_yt_dlp()), out));
        apps.back().edit_settings().video_format = "mp4";
        apps.back().edit_settings().video_quality = "best";
        apps.back().edit_settings().options.embed_metadata = false;
        return apps.back();
    }
};

TEST_F(Choices, ThreeOfAListsFiveItems) {
    App& a = app();
    const std::string feed = write_feed("choices-five", {{"One", "/progressive/clip.mp4"},
                                                         {"Two", "/progressive/clip.mp4"},
                                                         {"Three", "/progressive/clip.mp4"},
                                                         {"Four", "/progressive/clip.mp4"},
                                                         {"Five", "/progressive/clip.mp4"}});
    ASSERT_TRUE(probed(a, feed));
    const ProbeResult& result = *a.link_probe().result;
    ASSERT_EQ(result.entries.size(), 5u);
    EXPECT_EQ(result.entries[2].title, "Three");
    // The boxes as the user ticks them off.
    set_entry(a.edit_card_choice(), 5, 1, false);
    set_entry(a.edit_card_choice(), 5, 3, false);
    EXPECT_EQ(a.card_choice().ranges, "1,3,5");
    a.queue_links();
    ASSERT_EQ(a.queue().size(), 1u);
    EXPECT_EQ(a.queue().front().choice.list_items, "1,3,5");
    run_all(apps);
    const QueueItem& item = a.queue().front();
    EXPECT_EQ(item.state, ItemState::Done) << a.shown_log().text;
    std::vector<std::string> names;
    for (const auto& file : files_with(out, ".mp4"))
        names.push_back(file.stem().string());
    EXPECT_EQ(names, (std::vector<std::string>{"Five", "One", "Three"}));
    EXPECT_EQ(item.report.list.videos, 3u);
    EXPECT_EQ(item.report.list.count, 3u);
    EXPECT_EQ(item_status(item, Language::English), "Download complete: all 3 items.");
}

TEST_F(Choices, APartOfAClipCutExactlyOrFast) {
    make_clip(site / "ten.mp4");
    serve();
    for (const bool exact : {true, false}) {
        SCOPED_TRACE(exact ? "cut exactly" : "fast");
        apps.clear();
        std::filesystem::remove_all(out);
        App& a = app(exact ? "tools-exact" : "tools-fast");
        ASSERT_TRUE(probed(a, server->url("/ten.mp4")));
        CardChoice& card = a.edit_card_choice();
        card.only_part = true;
        card.parts = {{"0:03.3", "0:05.3"}};
        card.cut_exactly = exact;
        a.queue_links();
        ASSERT_EQ(a.queue().size(), 1u);
        run_all(apps);
        ASSERT_EQ(a.queue().front().state, ItemState::Done) << a.shown_log().text;
        const auto files = files_with(out, ".mp4");
        ASSERT_EQ(files.size(), 1u);
        EXPECT_NE(files.front().filename().string().find("(00-00-03 - 00-00-05)"),
                  std::string::npos)
            << files.front();
        const double seconds = duration_of(files.front());
        // Exactly: within two frames (and the last frame of sound); fast: within a key frame's
        // interval, since it starts at the key frame before the cut.
        EXPECT_NEAR(seconds, 2.0, exact ? 0.1 : 2.0);
    }
}

TEST_F(Choices, EachChapterAsAFile) {
    // MP4 chapters in the file, and the page stating them as a site's does (yt-dlp reads a
    // page's chapters; it does not open the file before the download).
    std::ofstream(dir / "chapters.txt")
        << ";FFMETADATA1\n"
           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=4000\ntitle=Start\n"
           "[CHAPTER]\nTIMEBASE=1/1000\nSTART=4000\nEND=10000\n"
           "title=End\n";
    make_clip(site / "chapters.mp4",
              "-f ffmetadata -i '" + (dir / "chapters.txt").string() + "' -map_chapters 2");
    serve();
    std::ofstream(site / "watch.html")
        << "<html><head><title>Chaptered</title><script type=\"application/ld+json\">"
           "{\"@context\":\"https://schema.org\",\"@type\":\"VideoObject\",\"name\":\"Chaptered\","
           "\"duration\":\"PT10S\",\"contentUrl\":\""
        << server->url("/chapters.mp4")
        << "\",\"hasPart\":[{\"@type\":\"Clip\",\"name\":\"Start\",\"startOffset\":0,"
           "\"endOffset\":4},{\"@type\":\"Clip\",\"name\":\"End\",\"startOffset\":4,"
           "\"endOffset\":10}]}</script></head><body></body></html>";
    App& a = app();
    ASSERT_TRUE(probed(a, server->url("/watch.html")));
    ASSERT_EQ(a.link_probe().result->chapters.size(), 2u);
    EXPECT_EQ(a.link_probe().result->chapters[1].title, "End");
    a.edit_card_choice().split_chapters = true;
    a.queue_links();
    run_all(apps);
    ASSERT_EQ(a.queue().front().state, ItemState::Done) << a.shown_log().text;
    const auto files = files_with(out, ".mp4");
    ASSERT_EQ(files.size(), 3u) << "the whole and each chapter";
    EXPECT_EQ(files[0].filename().string(), "Chaptered - 001 Start.mp4");
    EXPECT_NEAR(duration_of(files[0]), 4.0, 0.6);
    EXPECT_EQ(files[1].filename().string(), "Chaptered - 002 End.mp4");
    EXPECT_NEAR(duration_of(files[1]), 6.0, 0.6);
    EXPECT_EQ(files[2].filename().string(), "Chaptered.mp4");
}

TEST_F(Choices, ExactStreamsFromDash) {
    App& a = app();
    ASSERT_TRUE(probed(a, MediaCorpus::server->url("/dash-avc/manifest.mpd")));
    const ProbeResult& result = *a.link_probe().result;
    // The 480-line video and the sound, by their ids in the table.
    const auto video = std::ranges::find_if(
        result.formats, [](const ProbeFormat& f) { return f.has_video() && f.height == 480u; });
    const auto audio = std::ranges::find_if(result.formats, &ProbeFormat::audio_only);
    ASSERT_NE(video, result.formats.end());
    ASSERT_NE(audio, result.formats.end());
    a.edit_card_choice().video_stream = video->id;
    a.edit_card_choice().audio_stream = audio->id;
    a.edit_settings().video_format = "mkv";
    a.queue_links();
    ASSERT_EQ(a.queue().size(), 1u);
    EXPECT_EQ(a.queue().front().choice.stream_fit, StreamFit::Remuxed);
    run_all(apps);
    ASSERT_EQ(a.queue().front().state, ItemState::Done) << a.shown_log().text;
    const auto files = files_with(out, ".mkv");
    ASSERT_EQ(files.size(), 1u);
    const auto streams = probe(files.front())["streams"];
    ASSERT_EQ(streams.size(), 2u) << streams.dump();
    std::vector<std::string> kinds;
    for (const auto& stream : streams) {
        kinds.push_back(stream["codec_type"]);
        if (stream["codec_type"] == "video") {
            EXPECT_EQ(stream["height"], 480);
        }
    }
    std::ranges::sort(kinds);
    EXPECT_EQ(kinds, (std::vector<std::string>{"audio", "video"}));
}

// yt-dlp's SponsorBlock asks only for sites it knows: a stored info of such a site whose
// format points at a local clip, read with --load-info-json, stands in for the site; korvane's
// options for the setting (the categories and the local server as the API) do the rest.
TEST_F(Choices, SponsorSegmentsAreCutOut) {
    make_clip(site / "sponsored.mp4");
    const std::string id = "k0rvaneTest";
    std::ofstream(dir / "segments.json")
        << "[{\"videoID\":\"" << id
        << "\",\"segments\":[{\"segment\":[3.0,6.0],\"category\":\"sponsor\",\"actionType\":"
           "\"skip\",\"UUID\":\"u1\",\"videoDuration\":10,\"locked\":1,\"votes\":1,"
           "\"description\":\"\"}]}]";
    serve();
    std::ofstream(dir / "video.info.json")
        << "{\"id\":\"" << id
        << "\",\"title\":\"Sponsored\",\"extractor\":\"youtube\",\"extractor_key\":\"Youtube\","
           "\"webpage_url\":\"https://www.youtube.com/watch?v="
        << id << "\",\"duration\":10,\"_type\":\"video\",\"formats\":[{\"format_id\":\"18\","
        << "\"url\":\"" << server->url("/sponsored.mp4")
        << "\",\"ext\":\"mp4\",\"vcodec\":\"avc1\",\"acodec\":\"mp4a\",\"protocol\":\"http\"}]}";
    DownloadOptions options;
    options.embed_metadata = false;
    options.embed_chapters = false;
    options.thumbnail = ThumbnailChoice::Never;
    options.sponsorblock_remove = "sponsor,selfpromo";
    options.sponsorblock_api = server->url("");
    ASSERT_TRUE(check_options(options, Language::English));
    std::string command =
        "cd '" + dir.path().string() + "' && '" + test_yt_dlp().string() +
        "' --load-info-json video.info.json -o 'cut.%(ext)s' --ffmpeg-location '" +
        std::filesystem::path(KORVANE_FFMPEG).parent_path().string() + "'";
    for (const std::string& arg : option_arguments(options, "mp4", true))
        command += " '" + arg + "'";
    command += " 2>&1";
    const std::string log = run_output(command);
    const auto cut = dir / "cut.mp4";
    ASSERT_TRUE(std::filesystem::exists(cut)) << log;
    EXPECT_NEAR(duration_of(cut), 7.0, 0.3) << log;
    std::ifstream queries(site / "sponsorblock-queries.txt");
    std::string asked;
    std::getline(queries, asked);
    EXPECT_NE(asked.find("sponsor"), std::string::npos) << asked;
    EXPECT_NE(asked.find("selfpromo"), std::string::npos) << asked;
}

}  // namespace
}  // namespace korvane
