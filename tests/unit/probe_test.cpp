#include <gtest/gtest.h>

#include "support/job_error.h"

#include <string>

#include "download/probe_sizes.h"
#include "yt_dlp/probe.h"

namespace korvane {
namespace {

// Shaped like yt-dlp's -J answers (trimmed to the fields read): a progressive file, DASH with
// split streams and no sizes, HLS with only bitrates, a site with sizes, a flat list.
constexpr const char* kProgressive =
    R"({"id":"clip","title":"clip","formats":[{"format_id":"mp4","url":"http://h/clip.mp4",)"
    R"("vcodec":null,"ext":"mp4","protocol":"http","video_ext":"mp4","audio_ext":"none"}],)"
    R"("_type":"video"})";

constexpr const char* kDash = R"({"title":"manifest","formats":[
  {"format_id":"4","ext":"m4a","vcodec":"none","acodec":"mp4a.40.2","tbr":64.0,"abr":64.0,
   "protocol":"http_dash_segments","fragments":[{"path":"init"},{"path":"a1","duration":1.0},
   {"path":"a2","duration":1.0}]},
  {"format_id":"3","ext":"mp4","vcodec":"avc1.42c016","acodec":"none","width":640,"height":360,
   "tbr":531.868,"vbr":531.868,"protocol":"http_dash_segments"},
  {"format_id":"1","ext":"mp4","vcodec":"avc1.42c01f","acodec":"none","width":1280,"height":720,
   "tbr":1873.472,"protocol":"http_dash_segments"},
  {"format_id":"0","ext":"mp4","vcodec":"avc1.42c028","acodec":"none","width":1920,
   "height":1080,"tbr":3959.748,"protocol":"http_dash_segments"}],"_type":"video"})";

constexpr const char* kHls = R"({"title":"master","duration":10,"formats":[
  {"format_id":"70-0","ext":"mp4","vcodec":"avc1.42c016","acodec":"mp4a.40.2","width":854,
   "height":480,"tbr":800,"abr":0.0,"protocol":"m3u8_native"},
  {"format_id":"70-1","ext":"mp4","vcodec":"avc1.42c01f","acodec":"mp4a.40.2","width":1280,
   "height":720,"tbr":1600,"abr":0.0,"protocol":"m3u8_native"}],"_type":"video"})";

// A video site: exact sizes for some, an estimate for others, VP9 beside H.264, a portrait
// stream counted by its smaller side, Opus and AAC sound.
constexpr const char* kSite = R"({"title":"夏の動画","uploader":"Some Channel","duration":100.5,
  "thumbnail":"https://i.example/hq.jpg","thumbnails":[{"url":"https://i.example/small.jpg"}],
  "formats":[
  {"format_id":"139","ext":"m4a","vcodec":"none","acodec":"mp4a.40.5","abr":48,"filesize":600000},
  {"format_id":"140","ext":"m4a","vcodec":"none","acodec":"mp4a.40.2","abr":129,"filesize":1600000},
  {"format_id":"251","ext":"webm","vcodec":"none","acodec":"opus","abr":135,"filesize":1700000},
  {"format_id":"18","ext":"mp4","vcodec":"avc1.42001E","acodec":"mp4a.40.2","width":640,
   "height":360,"tbr":500,"filesize_approx":6000000},
  {"format_id":"137","ext":"mp4","vcodec":"avc1.640028","acodec":"none","width":1920,
   "height":1080,"tbr":4000,"filesize":48000000},
  {"format_id":"248","ext":"webm","vcodec":"vp9","acodec":"none","width":1920,"height":1080,
   "tbr":2500,"filesize":30000000},
  {"format_id":"136","ext":"mp4","vcodec":"avc1.4d401f","acodec":"none","width":720,
   "height":1280,"tbr":1500,"filesize_approx":19000000}]})";

constexpr const char* kFlatList = R"({"_type":"playlist","id":"http://h/feeds/three.rss",
  "title":"Three clips","entries":[{"_type":"url_transparent","url":"http://h/a.mp4","title":"one"},
  {"_type":"url_transparent","url":"http://h/b.mp4","title":"two"},
  {"_type":"url_transparent","url":"http://h/c.mp4","title":"three"}],"playlist_count":3})";

ProbeResult parsed(const char* json) {
    auto result = parse_probe_json(json);
    EXPECT_TRUE(result) << result.error();
    return result ? *result : ProbeResult{};
}

TEST(Probe, Arguments) {
    EXPECT_EQ(build_probe_arguments(std::nullopt, "--version"),
              (std::vector<std::string>{"--dump-single-json", "--no-playlist", "--flat-playlist",
                                        "--encoding", "utf-8", "--", "--version"}));
    const auto with_ffmpeg =
        build_probe_arguments(std::filesystem::path("/opt/korvane"), "https://v/x");
    EXPECT_EQ(std::vector<std::string>(with_ffmpeg.begin() + 5, with_ffmpeg.end()),
              (std::vector<std::string>{"--ffmpeg-location", "/opt/korvane", "--", "https://v/x"}));
}

TEST(Probe, CardFields) {
    const ProbeResult site = parsed(kSite);
    EXPECT_EQ(site.title, "夏の動画");
    EXPECT_EQ(site.uploader, "Some Channel");
    EXPECT_EQ(site.thumbnail, "https://i.example/hq.jpg");
    EXPECT_EQ(site.duration, 100.5);
    EXPECT_FALSE(site.is_list);
    ASSERT_EQ(site.formats.size(), 7u);
    EXPECT_EQ(site.formats[6].height, 720u);  // 720x1280 counts as 720p

    const ProbeResult list = parsed(kFlatList);
    EXPECT_TRUE(list.is_list);
    EXPECT_EQ(list.title, "Three clips");
    EXPECT_EQ(list.list_count, 3u);
    EXPECT_TRUE(list.formats.empty());

    // No thumbnail field: the last (best) of the list; none at all: empty.
    EXPECT_EQ(parsed(R"({"title":"t","thumbnails":[{"url":"a"},{"url":"b"}]})").thumbnail, "b");
    const ProbeResult progressive = parsed(kProgressive);
    EXPECT_EQ(progressive.thumbnail, "");
    ASSERT_EQ(progressive.formats.size(), 1u);
    EXPECT_TRUE(progressive.formats[0].has_video());
    EXPECT_EQ(progressive.formats[0].height, std::nullopt);
    // DASH from a manifest names no duration; its fragments do.
    EXPECT_EQ(parsed(kDash).duration, 2.0);
}

// Figures no real video has are unknown, not cast to an integer: a duration or a count of
// 1e308, a duration over a hundred days, sizes and bitrates past any network.
TEST(Probe, FiguresPastTheirLimitsAreUnknown) {
    struct Case {
        const char* json;
        std::optional<double> duration;
        std::optional<std::uint32_t> list_count;
    };
    const Case cases[] = {
        {R"({"title":"t","duration":1e308})", std::nullopt, std::nullopt},
        {R"({"title":"t","duration":-1e308})", std::nullopt, std::nullopt},
        {R"({"title":"t","duration":8640001})", std::nullopt, std::nullopt},  // 100 days and 1 s
        {R"({"title":"t","duration":8640000})", 8640000.0, std::nullopt},
        {R"({"title":"t","duration":"65"})", std::nullopt, std::nullopt},
        {R"({"_type":"playlist","title":"t","playlist_count":1e308,"entries":[{},{}]})",
         std::nullopt, 2u},
        {R"({"_type":"playlist","title":"t","playlist_count":1e308})", std::nullopt, std::nullopt},
        {R"({"_type":"playlist","title":"t","playlist_count":4294967296})", std::nullopt,
         std::nullopt},
        {R"({"_type":"playlist","title":"t","playlist_count":7,"duration":1e308})", std::nullopt,
         7u},
    };
    for (const Case& c : cases) {
        const ProbeResult result = parsed(c.json);
        EXPECT_EQ(result.duration, c.duration) << c.json;
        EXPECT_EQ(result.list_count, c.list_count) << c.json;
    }

    // A table of figures past their limits: no size is known, and none is made up.
    const ProbeResult huge = parsed(R"({"title":"t","duration":1e308,"formats":[
      {"format_id":"a","vcodec":"none","acodec":"mp4a.40.2","abr":1e308,"filesize":1e308},
      {"format_id":"v","ext":"mp4","vcodec":"avc1","acodec":"none","height":1e308,"width":720,
       "tbr":1e308,"filesize_approx":1e308,"fragments":[{"duration":1e308}]}]})");
    EXPECT_EQ(huge.duration, std::nullopt);
    ASSERT_EQ(huge.formats.size(), 2u);
    for (const ProbeFormat& f : huge.formats) {
        EXPECT_EQ(f.filesize, std::nullopt) << f.id;
        EXPECT_EQ(f.filesize_approx, std::nullopt) << f.id;
        EXPECT_EQ(f.tbr, std::nullopt) << f.id;
        EXPECT_EQ(f.abr, std::nullopt) << f.id;
        EXPECT_EQ(f.height, std::nullopt) << f.id;
    }
    for (const QualityOption& option : quality_options(huge, "mp4"))
        EXPECT_EQ(option.size, std::nullopt) << option.quality;
}

// A manifest can name ten thousand formats: the last (yt-dlp's best) kProbeFormatLimit are read,
// and how many were left out is kept for the log.
TEST(Probe, TenThousandFormatsOrLanguagesAreCapped) {
    std::string json = R"({"title":"many","duration":10,"formats":[)";
    for (int i = 1; i <= 10'000; ++i) {
        if (i > 1) json += ',';
        json += R"({"format_id":")" + std::to_string(i) +
                R"(","ext":"mp4","vcodec":"avc1","acodec":"mp4a.40.2","height":)" +
                std::to_string(i) + R"(,"tbr":)" + std::to_string(i) + "}";
    }
    json += "]}";
    const ProbeResult result = parsed(json.c_str());
    ASSERT_EQ(result.formats.size(), kProbeFormatLimit);
    EXPECT_EQ(result.formats_left_out, 10'000 - kProbeFormatLimit);
    EXPECT_EQ(result.formats.front().id, std::to_string(10'000 - kProbeFormatLimit + 1));
    EXPECT_EQ(result.formats.back().id, "10000");
    const auto options = quality_options(result, "mp4");
    ASSERT_EQ(options.size(), kProbeFormatLimit + 2);  // best, each height, worst
    EXPECT_EQ(options[1].quality, "10000p");
    EXPECT_EQ(options.back().quality, "worst");
    EXPECT_EQ(options.back().size, options[kProbeFormatLimit].size);  // the lowest height read

    const ProbeResult few = parsed(kSite);
    EXPECT_EQ(few.formats_left_out, 0u);

    // As many subtitle languages: the first kProbeLanguageLimit of them, by code.
    std::string subtitled = R"({"title":"subtitled","subtitles":{)";
    for (int i = 0; i < 10'000; ++i)
        subtitled += std::string(i > 0 ? "," : "") + "\"l" + std::to_string(10'000 + i) +
                     R"(":[{"ext":"vtt","url":"u"}])";
    subtitled += "}}";
    const ProbeResult languages = parsed(subtitled.c_str());
    ASSERT_EQ(languages.subtitle_languages.size(), kProbeLanguageLimit);
    EXPECT_EQ(languages.subtitle_languages.front(), "l10000");
    EXPECT_EQ(languages.subtitle_languages.back(),
              "l" + std::to_string(10'000 + kProbeLanguageLimit - 1));
}

TEST(Probe, RejectsWhatIsNotADocument) {
    for (const char* text : {"", "not json", "[1,2]", R"({"title":)"}) {
        const auto result = parse_probe_json(text);
        ASSERT_FALSE(result) << text;
        EXPECT_EQ(result.error(), Failure{FailureCode::ProbeAnswerUnreadable});
    }
    // Odd types are ignored rather than thrown at.
    const ProbeResult odd = parsed(R"({"title":5,"duration":"long","formats":[1,{"height":-3}]})");
    EXPECT_EQ(odd.title, "");
    EXPECT_EQ(odd.duration, std::nullopt);
    ASSERT_EQ(odd.formats.size(), 1u);
    EXPECT_EQ(odd.formats[0].height, std::nullopt);
}

std::vector<std::string> option_texts(const ProbeResult& probe, std::string_view container) {
    std::vector<std::string> out;
    for (const QualityOption& option : quality_options(probe, container)) {
        std::string text = option.quality;
        // Appended piece by piece: GCC 12 warns falsely of an overlapping copy for " " + text.
        if (option.kbit_s) text.append(" ").append(std::to_string(*option.kbit_s)).append("k");
        text.append(" ").append(option.size ? size_text(*option.size) : std::string("?"));
        out.push_back(text);
    }
    return out;
}

using Texts = std::vector<std::string>;

TEST(ProbeSizes, PerContainer) {
    struct Case {
        const char* source;
        const char* container;
        Texts expected;
    };
    const Case cases[] = {
        // mp4 takes H.264 before VP9 and AAC before Opus; a size yt-dlp estimated is "~".
        {kSite,
         "mp4",
         {"best 50 MB", "1080p 50 MB", "720p ~21 MB", "360p ~7.6 MB", "worst ~7.6 MB"}},
        // webm takes VP9 and Opus, both fit: nothing re-encoded.
        {kSite,
         "webm",
         {"best 32 MB", "1080p 32 MB", "720p ~21 MB", "360p ~7.7 MB", "worst ~7.7 MB"}},
        // mkv keeps what yt-dlp ranks best; avi is always made afresh.
        {kSite,
         "mkv",
         {"best 32 MB", "1080p 32 MB", "720p ~21 MB", "360p ~7.7 MB", "worst ~7.7 MB"}},
        {kSite,
         "avi",
         {"best ~32 MB", "1080p ~32 MB", "720p ~21 MB", "360p ~7.7 MB", "worst ~7.7 MB"}},
        // The sound alone: m4a keeps AAC as it is; mp3 is encoded at about 190 kbit/s.
        {kSite, "m4a", {"best 129k 1.6 MB", "worst 48k 600 KB"}},
        {kSite, "mp3", {"best 135k ~2.4 MB", "worst 48k ~2.4 MB"}},
        // DASH: bitrate times the fragments' duration, video with the sound beside it.
        {kDash,
         "mp4",
         {"best ~1.0 MB", "1080p ~1.0 MB", "720p ~484 KB", "360p ~149 KB", "worst ~149 KB"}},
        // HLS: whole files with a bitrate; mp4 to webm is encoded afresh.
        {kHls, "mp4", {"best ~2.0 MB", "720p ~2.0 MB", "480p ~1.0 MB", "worst ~1.0 MB"}},
        {kHls, "webm", {"best ~2.0 MB", "720p ~2.0 MB", "480p ~1.0 MB", "worst ~1.0 MB"}},
        // Nothing known: only best and worst, sizes unknown.
        {kProgressive, "mp4", {"best ?", "worst ?"}},
        {kFlatList, "mp4", {"best ?", "worst ?"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(option_texts(parsed(c.source), c.container), c.expected)
            << c.container << " of " << std::string(c.source).substr(0, 40);
}

// Which qualities only FFmpeg makes: a picture served without its sound, a file of another
// container, HLS segments, the sound taken out of a video; a whole file in the container is
// taken as it is.
TEST(ProbeSizes, WhichNeedFfmpeg) {
    struct Case {
        const char* source;
        const char* container;
        std::vector<bool> needs;
    };
    const Case cases[] = {
        {kSite, "mp4", {true, true, true, false, false}},  // 360p is one whole mp4
        {kSite, "webm", {true, true, true, true, true}},   // the only 360p is an mp4
        {kSite, "mkv", {true, true, true, true, true}},
        {kSite, "m4a", {false, false}},
        {kSite, "mp3", {true, true}},
        {kDash, "mp4", {true, true, true, true, true}},
        {kHls, "mp4", {true, true, true, true}},
    };
    for (const Case& c : cases) {
        std::vector<bool> needs;
        for (const QualityOption& option : quality_options(parsed(c.source), c.container))
            needs.push_back(option.needs_ffmpeg);
        EXPECT_EQ(needs, c.needs) << c.container << " of " << std::string(c.source).substr(0, 40);
    }
}

TEST(ProbeSizes, StoredQualityLanding) {
    const ProbeResult site = parsed(kSite);  // 1080, 720, 360
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"1080p", std::nullopt}, {"720p", std::nullopt}, {"best", std::nullopt},
        {"worst", std::nullopt}, {"480p", "360p"},       {"1440p", "1080p"},
        {"240p", "360p"},  // nothing lower: the lowest, as yt-dlp takes it
    };
    for (const auto& [stored, lands] : cases)
        EXPECT_EQ(landing_quality(site, stored), lands) << stored;
    EXPECT_EQ(landing_quality(parsed(kProgressive), "1080p"), std::nullopt);  // heights unknown
}

TEST(ProbeSizes, SizeText) {
    const std::pair<SizeGuess, const char*> cases[] = {
        {{0, false}, "1 KB"},
        {{640'000, false}, "640 KB"},
        {{4'240'000, true}, "~4.2 MB"},
        {{48'000'000, false}, "48 MB"},
        {{1'230'000'000, false}, "1.2 GB"},
    };
    for (const auto& [size, text] : cases)
        EXPECT_EQ(size_text(size), text);
}

}  // namespace
}  // namespace korvane
