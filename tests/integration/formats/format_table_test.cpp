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
#include "common/text.h"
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
    bool webm_codecs;                            // VP9 and Opus, which webm holds as they are
};

// A failing case is named by its name, not by its bytes.
void PrintTo(const Source& c, std::ostream* os) {
    *os << c.name;
}

// The highest height at or under the quality, else the lowest; a progressive file's height is
// unknown to yt-dlp until it has it, and it must never be refused for that.
constexpr Source kSources[] = {
    {"progressive", "/progressive/clip.mp4", "clip", {240, 240, 240, 240, 240, 240}, false},
    {"dash_avc", "/dash-avc/manifest.mpd", "manifest", {1080, 1080, 720, 480, 360, 360}, false},
    {"dash_vp9", "/dash-vp9/manifest.mpd", "manifest", {720, 720, 720, 240, 240, 240}, true},
    {"hls", "/hls/master.m3u8", "master", {720, 720, 720, 480, 480, 480}, false},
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

// A source as ffmpeg can read it: a single file from the disk (the server does not serve
// ranges, which ffmpeg needs for an MP4 whose index is at its end), a manifest from the server.
std::string source_input(const Source& source) {
    if (std::string_view(source.name) == "progressive")
        return std::string(KORVANE_CORPUS) + source.path;
    return MediaCorpus::server->url(source.path);
}

// The MD5 of the decoded pictures of input's video stream of that height: the same for a stream
// that was copied into another container, another for one that was encoded afresh.
std::string picture_md5(const std::string& input, int height) {
    const nlohmann::json info = nlohmann::json::parse(
        run_output(std::string(KORVANE_FFPROBE) +
                   " -v error -show_entries stream=index,codec_type,height -of json '" + input +
                   "'"),
        nullptr, false);
    if (info.is_discarded()) return "unreadable";
    for (const auto& stream : info["streams"]) {
        if (stream["codec_type"] == "video" && stream.value("height", 0) == height)
            return run_output(std::string(KORVANE_FFMPEG) + " -v error -i '" + input +
                              "' -map 0:" + std::to_string(stream.value("index", 0)) + " -f md5 -");
    }
    return "no video of height " + std::to_string(height);
}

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
        app.edit_settings().video_format = format;
        app.edit_settings().video_quality = quality;
        app.edit_settings().url = MediaCorpus::server->url(source.path);
        apps.push_back(std::move(app));
    }
    for (App& app : apps)
        press_download(app);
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
        SCOPED_TRACE(std::string(container.name) + " " + kQualities[i] + "\n" +
                     app.shown_log().text);
        ASSERT_FALSE(app.is_downloading());
        // The status names the file the merge or the conversion ended in.
        EXPECT_EQ(app.status_line(),
                  "Download complete: " + std::string(source.title) + "." + container.name);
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
        // The picture is encoded afresh only where the container cannot hold it (the encoder
        // options go to the converter alone, never to a merge or remux).
        const std::string_view name = container.name;
        const bool copied = name != "avi" && (name != "webm" || source.webm_codecs);
        const std::string served = picture_md5(source_input(source), height);
        EXPECT_TRUE(served.starts_with("MD5=")) << served;
        EXPECT_EQ(picture_md5(files[0].string(), height) == served, copied) << served;
        if (name == "webm") {
            for (const std::string& codec : codecs)
                EXPECT_TRUE(codec == "vp9" || codec == "vp8" || codec == "av1" || codec == "opus" ||
                            codec == "vorbis")
                    << codec;
        }
    }
    // A file that already is what was asked for keeps the streams it was served with: no
    // remux, no re-encode. Its bytes change only by the title and chapters embedded by default,
    // which FFmpeg writes copying every stream.
    if (std::string_view(source.name) == "progressive" &&
        std::string_view(container.name) == "mp4") {
        const std::string served =
            (std::filesystem::path(KORVANE_CORPUS) / "progressive" / "clip.mp4").string();
        const auto packets_md5 = [](const std::string& input, const char* stream) {
            return run_output(std::string(KORVANE_FFMPEG) + " -v error -i '" + input + "' -map " +
                              stream + " -c copy -f md5 -");
        };
        for (const char* quality : kQualities) {
            const std::string landed = (dir / "out" / quality / "clip.mp4").string();
            for (const char* stream : {"0:v:0", "0:a:0"}) {
                EXPECT_TRUE(packets_md5(served, stream).starts_with("MD5=")) << stream;
                EXPECT_EQ(packets_md5(landed, stream), packets_md5(served, stream))
                    << quality << " " << stream;
            }
        }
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
        SCOPED_TRACE(std::string(audio.name) + " " + kAudioQualities[i] + "\n" +
                     app.shown_log().text);
        ASSERT_FALSE(app.is_downloading());
        EXPECT_EQ(app.status_line(),
                  "Download complete: " + std::string(source.title) + "." + audio.name);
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

// The sound of a video that has none: the status says so in words, and the video fetched to take
// it from is not left behind.
TEST(Formats, SoundOfASilentSource) {
    test::TempDir dir;
    std::vector<App> apps;
    for (const Language language : {Language::English, Language::Japanese}) {
        const std::string n = language == Language::English ? "en" : "ja";
        App app = make_app(make_tools(dir / ("tools-" + n), true), dir / ("out-" + n));
        app.edit_settings().language = language;
        app.edit_settings().video_format = "mp3";
        app.edit_settings().video_quality = "best";
        app.edit_settings().url = MediaCorpus::server->url("/silent/clip.mp4");
        press_download(app);
        apps.clear();
        apps.push_back(std::move(app));
        run_all(apps);
        const App& done = apps[0];
        EXPECT_EQ(done.status_line(), std::string(tr(language, "download_failed")) + " " +
                                          std::string(tr(language, "source_has_no_sound")))
            << done.shown_log().text;
        const auto left = files_in(dir / ("out-" + n));
        EXPECT_TRUE(left.empty()) << testing::PrintToString(left) << done.shown_log().text;
    }
}

// Sound alone asked for as video lands in the container without a picture, and the status says
// so rather than that the download is complete.
TEST(Formats, VideoOfASourceOfSoundAlone) {
    test::TempDir dir;
    std::vector<App> apps;
    const std::vector<std::string> formats{"mp4", "webm", "mkv", "avi"};
    for (const std::string& format : formats) {
        App app = make_app(make_tools(dir / ("tools-" + format), true), dir / ("out-" + format));
        app.edit_settings().language = format == "webm" ? Language::Japanese : Language::English;
        app.edit_settings().video_format = format;
        app.edit_settings().video_quality = "720p";
        app.edit_settings().url = MediaCorpus::server->url("/sound/clip.m4a");
        apps.push_back(std::move(app));
    }
    for (App& app : apps)
        press_download(app);
    run_all(apps);
    for (std::size_t i = 0; i < apps.size(); ++i) {
        SCOPED_TRACE(formats[i]);
        const std::string file = "clip." + formats[i];
        EXPECT_EQ(apps[i].status_line(),
                  fill_in(tr(apps[i].settings().language, "saved_sound_only"), {{"file", file}}))
            << apps[i].shown_log().text;
        EXPECT_EQ(files_in(dir / ("out-" + formats[i])),
                  std::vector<std::filesystem::path>{dir / ("out-" + formats[i]) / file});
    }
}

// Without FFmpeg no source of the corpus has an audio file that already is mp3 or m4a: each
// says that FFmpeg is needed, as for video.
TEST(FormatsWithoutFfmpeg, AudioAsksForFfmpeg) {
    test::TempDir dir;
    std::vector<App> apps;
    for (const char* path : {"/progressive/clip.mp4", "/dash-avc/manifest.mpd"}) {
        for (const char* format : {"mp3", "m4a"}) {
            const std::string n = std::to_string(apps.size());
            App app = make_app(make_tools(dir / ("tools-" + n), false), dir / ("out-" + n));
            app.edit_settings().video_format = format;
            app.edit_settings().video_quality = "best";
            app.edit_settings().url = MediaCorpus::server->url(path);
            apps.push_back(std::move(app));
        }
    }
    for (App& app : apps)
        press_download(app);
    run_all(apps);
    for (std::size_t i = 0; i < apps.size(); ++i) {
        EXPECT_EQ(apps[i].status_line(), std::string("Download failed: ") +
                                             std::string(tr(Language::English, "ffmpeg_needed")))
            << apps[i].shown_log().text;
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
        app.edit_settings().language = language;
        app.edit_settings().video_format = "mp4";
        app.edit_settings().video_quality = "720p";
        app.edit_settings().url = MediaCorpus::server->url("/dash-avc/manifest.mpd");
        apps.push_back(std::move(app));
    }
    App whole = make_app(make_tools(dir / "tools-whole", false), dir / "out-whole");
    whole.edit_settings().video_format = "mp4";
    whole.edit_settings().video_quality = "1080p";
    whole.edit_settings().url = MediaCorpus::server->url("/progressive/clip.mp4");
    apps.push_back(std::move(whole));
    for (App& app : apps)
        press_download(app);
    run_all(apps);

    const std::string english =
        "FFmpeg is needed to save this video in the chosen format and quality. "
        "\"Install/update tools\" installs it.";
    EXPECT_EQ(apps[0].status_line(), "Download failed: " + english);
    EXPECT_TRUE(apps[0].shown_log().text.ends_with("\n" + english)) << apps[0].shown_log().text;
    EXPECT_NE(apps[0].shown_log().text.find("Requested format is not available"),
              std::string::npos);
    const std::string japanese = std::string(tr(Language::Japanese, "ffmpeg_needed"));
    EXPECT_EQ(apps[1].status_line(), "ダウンロードに失敗しました: " + japanese);
    EXPECT_TRUE(apps[1].shown_log().text.ends_with("\n" + japanese)) << apps[1].shown_log().text;
    EXPECT_TRUE(files_in(dir / "out-0").empty());

    EXPECT_EQ(apps[2].status_line(), "Download complete: clip.mp4") << apps[2].shown_log().text;
    EXPECT_TRUE(std::filesystem::is_regular_file(dir / "out-whole" / "clip.mp4"));
}

// A 404 and an HLS source without FFmpeg: only the format failure means FFmpeg is missing.
TEST(FormatsWithoutFfmpeg, OtherFailuresKeepTheirCause) {
    test::TempDir dir;
    std::vector<App> apps;
    for (const char* path : {"/dash-avc/missing.mpd", "/hls/master.m3u8"}) {
        App app = make_app(make_tools(dir / ("tools-" + std::to_string(apps.size())), false),
                           dir / ("out-" + std::to_string(apps.size())));
        app.edit_settings().video_format = "mp4";
        app.edit_settings().video_quality = "best";
        app.edit_settings().url = MediaCorpus::server->url(path);
        apps.push_back(std::move(app));
    }
    for (App& app : apps)
        press_download(app);
    run_all(apps);
    EXPECT_EQ(apps[0].status_line(),
              "Download failed: The page or file was not found (HTTP 404). Check the link.");
    EXPECT_EQ(apps[1].status_line(), std::string("Download failed: ") +
                                         std::string(tr(Language::English, "ffmpeg_needed")))
        << apps[1].shown_log().text;
}

}  // namespace
}  // namespace korvane
