// Every container and quality against the kinds of source that video sites serve, made by
// ffmpeg at test time: downloads through the App with Debian's yt-dlp, FFmpeg beside it, and
// ffprobe to say what landed.
#include <gtest/gtest.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "app/app.h"
#include "corpus.h"
#include "support/temp_dir.h"

namespace korvane {
namespace {

using namespace std::chrono_literals;
using namespace formats_test;

constexpr std::array kQualities = {"best", "1080p", "720p", "480p", "360p", "worst"};

struct Source {
    const char* name;
    const char* path;                            // on the server
    const char* title;                           // what yt-dlp names the file after
    std::array<int, kQualities.size()> heights;  // expected, in the order of kQualities
};

// A failing case is named by its name, not by its bytes.
void PrintTo(const Source& c, std::ostream* os) {
    *os << c.name;
}

// The highest height at or under the quality, else the lowest; a progressive file's height is
// unknown to yt-dlp until it has it, and it must never be refused for that.
constexpr Source kSources[] = {
    {"progressive", "/progressive/clip.mp4", "clip", {240, 240, 240, 240, 240, 240}},
    {"dash_avc", "/dash-avc/manifest.mpd", "manifest", {1080, 1080, 720, 480, 360, 360}},
    {"dash_vp9", "/dash-vp9/manifest.mpd", "manifest", {720, 720, 720, 240, 240, 240}},
    {"hls", "/hls/master.m3u8", "master", {720, 720, 720, 480, 480, 480}},
};

struct Container {
    const char* name;
    const char* format_name;  // as ffprobe reports it
};

// A failing case is named by its name, not by its bytes.
void PrintTo(const Container& c, std::ostream* os) {
    *os << c.name;
}

constexpr Container kContainers[] = {
    {"mp4", "mov,mp4,m4a,3gp,3g2,mj2"},
    {"webm", "matroska,webm"},
    {"mkv", "matroska,webm"},
    {"avi", "avi"},
};

const auto* const kCorpus = testing::AddGlobalTestEnvironment(new MediaCorpus);

// One App a quality, each with its own tool folder and output folder, all downloading source
// in format at once; returns them once every download has ended.
template <std::size_t N>
std::vector<App> download_side_by_side(const test::TempDir& dir, const Source& source,
                                       const char* format,
                                       const std::array<const char*, N>& qualities) {
    std::vector<App> apps;
    for (const char* quality : qualities) {
        App app = make_app(make_tools(dir / ("tools-" + std::string(quality)), true),
                           dir / "out" / quality);
        app.video_format = format;
        app.video_quality = quality;
        app.url = MediaCorpus::server->url(source.path);
        apps.push_back(std::move(app));
    }
    for (App& app : apps)
        app.start_download();
    run_all(apps);
    return apps;
}

using Cell = std::tuple<Source, Container>;

class FormatTable : public testing::TestWithParam<Cell> {};

// One source in one container at every quality, the six downloads side by side.
TEST_P(FormatTable, LandsInTheContainerAtTheHeightWithSound) {
    const auto& [source, container] = GetParam();
    test::TempDir dir;
    std::vector<App> apps = download_side_by_side(dir, source, container.name, kQualities);

    for (std::size_t i = 0; i < apps.size(); ++i) {
        const App& app = apps[i];
        SCOPED_TRACE(std::string(container.name) + " " + kQualities[i] + "\n" + app.log);
        ASSERT_FALSE(app.is_downloading);
        EXPECT_EQ(app.status, "Download complete.");
        const auto files = files_in(dir / "out" / kQualities[i]);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].filename().string(), std::string(source.title) + "." + container.name);
        const nlohmann::json info = probe(files[0]);
        ASSERT_FALSE(info.is_discarded());
        EXPECT_EQ(info["format"]["format_name"], container.format_name);
        int height = 0, audio = 0;
        std::vector<std::string> codecs;
        for (const auto& stream : info["streams"]) {
            codecs.push_back(stream.value("codec_name", ""));
            if (stream["codec_type"] == "video") height = stream.value("height", 0);
            audio += stream["codec_type"] == "audio";
        }
        EXPECT_EQ(height, source.heights[i]);
        EXPECT_EQ(audio, 1);
        if (std::string_view(container.name) == "webm") {
            for (const std::string& codec : codecs)
                EXPECT_TRUE(codec == "vp9" || codec == "vp8" || codec == "av1" || codec == "opus" ||
                            codec == "vorbis")
                    << codec;
        }
    }
    // A file that already is what was asked for lands as it was served: no remux, no re-encode.
    if (std::string_view(source.name) == "progressive" &&
        std::string_view(container.name) == "mp4") {
        const std::string served =
            test::read_file(std::filesystem::path(KORVANE_CORPUS) / "progressive" / "clip.mp4");
        for (const char* quality : kQualities)
            EXPECT_EQ(test::read_file(dir / "out" / quality / "clip.mp4"), served) << quality;
    }
}

std::string cell_name(const testing::TestParamInfo<Cell>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Sources, FormatTable,
                         testing::Combine(testing::ValuesIn(kSources),
                                          testing::ValuesIn(kContainers)),
                         cell_name);

struct AudioFormat {
    const char* name;
    const char* codec;        // as ffprobe reports it
    const char* format_name;  // as ffprobe reports it
};

constexpr AudioFormat kAudioFormats[] = {
    {"mp3", "mp3", "mp3"},
    {"m4a", "aac", "mov,mp4,m4a,3gp,3g2,mj2"},
};

// A height means nothing for the sound alone and is taken as "best".
constexpr std::array kAudioQualities = {"best", "720p", "worst"};

// The first audio stream's packets of a file or a source, as ffmpeg reads them without
// decoding, without the ADTS headers that MPEG-TS puts before AAC.
std::string audio_packets_md5(const std::string& input) {
    return run_output(std::string(KORVANE_FFMPEG) + " -v error -i '" + input +
                      "' -map 0:a:0 -c copy -bsf:a aac_adtstoasc -f md5 -");
}

// A source as ffmpeg can read it: a single file from the disk (the server does not serve
// ranges, which ffmpeg needs for an MP4 whose index is at its end), a manifest from the server.
std::string source_input(const Source& source) {
    if (std::string_view(source.name) == "progressive")
        return std::string(KORVANE_CORPUS) + source.path;
    return MediaCorpus::server->url(source.path);
}

using AudioCell = std::tuple<Source, AudioFormat>;

class AudioTable : public testing::TestWithParam<AudioCell> {};

// The sound alone, from every kind of source: one audio stream in the right codec and
// container, named like the video with the audio extension.
TEST_P(AudioTable, LandsAsSoundAlone) {
    const auto& [source, audio] = GetParam();
    test::TempDir dir;
    std::vector<App> apps = download_side_by_side(dir, source, audio.name, kAudioQualities);

    for (std::size_t i = 0; i < apps.size(); ++i) {
        const App& app = apps[i];
        SCOPED_TRACE(std::string(audio.name) + " " + kAudioQualities[i] + "\n" + app.log);
        ASSERT_FALSE(app.is_downloading);
        EXPECT_EQ(app.status, "Download complete.");
        const auto files = files_in(dir / "out" / kAudioQualities[i]);
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0].filename().string(), std::string(source.title) + "." + audio.name);
        const nlohmann::json info = probe(files[0]);
        ASSERT_FALSE(info.is_discarded());
        EXPECT_EQ(info["format"]["format_name"], audio.format_name);
        ASSERT_EQ(info["streams"].size(), 1u) << info.dump();
        EXPECT_EQ(info["streams"][0]["codec_type"], "audio");
        EXPECT_EQ(info["streams"][0]["codec_name"], audio.codec);
        // AAC is kept as it was served, not encoded again.
        if (std::string_view(audio.name) == "m4a" && std::string_view(source.name) != "dash_vp9") {
            const std::string served = audio_packets_md5(source_input(source));
            EXPECT_TRUE(served.starts_with("MD5=")) << served;
            EXPECT_EQ(audio_packets_md5(files[0].string()), served);
        }
    }
}

std::string audio_cell_name(const testing::TestParamInfo<AudioCell>& info) {
    return std::string(std::get<0>(info.param).name) + "_" + std::get<1>(info.param).name;
}

INSTANTIATE_TEST_SUITE_P(Sources, AudioTable,
                         testing::Combine(testing::ValuesIn(kSources),
                                          testing::ValuesIn(kAudioFormats)),
                         audio_cell_name);

// Without FFmpeg no source of the corpus has an audio file that already is mp3 or m4a: each
// says that FFmpeg is needed, as for video.
TEST(FormatsWithoutFfmpeg, AudioAsksForFfmpeg) {
    test::TempDir dir;
    std::vector<App> apps;
    for (const char* path : {"/progressive/clip.mp4", "/dash-avc/manifest.mpd"}) {
        for (const char* format : {"mp3", "m4a"}) {
            const std::string n = std::to_string(apps.size());
            App app = make_app(make_tools(dir / ("tools-" + n), false), dir / ("out-" + n));
            app.video_format = format;
            app.video_quality = "best";
            app.url = MediaCorpus::server->url(path);
            apps.push_back(std::move(app));
        }
    }
    for (App& app : apps)
        app.start_download();
    run_all(apps);
    for (std::size_t i = 0; i < apps.size(); ++i) {
        EXPECT_EQ(apps[i].status, std::string("Download failed: ") +
                                      std::string(tr(Language::English, "ffmpeg_needed")))
            << apps[i].log;
        EXPECT_TRUE(files_in(dir / ("out-" + std::to_string(i))).empty());
    }
}

// Without FFmpeg a source that needs it says so, in the status and in the log, in the language
// of the window; a file that needs nothing of FFmpeg still downloads.
TEST(FormatsWithoutFfmpeg, SplitStreamsAskForFfmpeg) {
    test::TempDir dir;
    std::vector<App> apps;
    for (const Language language : {Language::English, Language::Japanese}) {
        App app = make_app(make_tools(dir / ("tools-" + std::to_string(apps.size())), false),
                           dir / ("out-" + std::to_string(apps.size())));
        app.language = language;
        app.video_format = "mp4";
        app.video_quality = "720p";
        app.url = MediaCorpus::server->url("/dash-avc/manifest.mpd");
        apps.push_back(std::move(app));
    }
    App whole = make_app(make_tools(dir / "tools-whole", false), dir / "out-whole");
    whole.video_format = "mp4";
    whole.video_quality = "1080p";
    whole.url = MediaCorpus::server->url("/progressive/clip.mp4");
    apps.push_back(std::move(whole));
    for (App& app : apps)
        app.start_download();
    run_all(apps);

    const std::string english =
        "FFmpeg is needed to save this video in the chosen format and quality. "
        "\"Install/update tools\" installs it.";
    EXPECT_EQ(apps[0].status, "Download failed: " + english);
    EXPECT_TRUE(apps[0].log.ends_with("\n" + english)) << apps[0].log;
    EXPECT_NE(apps[0].log.find("Requested format is not available"), std::string::npos);
    const std::string japanese = std::string(tr(Language::Japanese, "ffmpeg_needed"));
    EXPECT_EQ(apps[1].status, "ダウンロードに失敗しました: " + japanese);
    EXPECT_TRUE(apps[1].log.ends_with("\n" + japanese)) << apps[1].log;
    EXPECT_TRUE(files_in(dir / "out-0").empty());

    EXPECT_EQ(apps[2].status, "Download complete.") << apps[2].log;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out-whole" / "clip.mp4"));
}

// A 404 and an HLS source without FFmpeg: only the format failure means FFmpeg is missing.
TEST(FormatsWithoutFfmpeg, OtherFailuresKeepTheirCause) {
    test::TempDir dir;
    std::vector<App> apps;
    for (const char* path : {"/dash-avc/missing.mpd", "/hls/master.m3u8"}) {
        App app = make_app(make_tools(dir / ("tools-" + std::to_string(apps.size())), false),
                           dir / ("out-" + std::to_string(apps.size())));
        app.video_format = "mp4";
        app.video_quality = "best";
        app.url = MediaCorpus::server->url(path);
        apps.push_back(std::move(app));
    }
    for (App& app : apps)
        app.start_download();
    run_all(apps);
    EXPECT_EQ(apps[0].status,
              "Download failed: [generic] Unable to download webpage: HTTP Error 404: Not Found");
    EXPECT_EQ(apps[1].status, std::string("Download failed: ") +
                                  std::string(tr(Language::English, "ffmpeg_needed")))
        << apps[1].log;
}

}  // namespace
}  // namespace korvane
