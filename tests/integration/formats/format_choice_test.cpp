// Which formats yt-dlp chooses, with our options, from the format table of a large video site
// (a 360p progressive MP4; H.264 and VP9 video apart at 1080, 720, 480 and 360; AAC and Opus
// audio apart), loaded from a saved info JSON: no network, only a simulation.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <future>
#include <span>
#include <string>
#include <vector>

#include "download/format_selector.h"

namespace korvane {
namespace {

constexpr std::array kQualities = {"best", "1080p", "720p", "480p", "360p", "worst"};

struct Choice {
    const char* format;
    std::array<const char*, kQualities.size()> chosen;  // format ids, in the order of kQualities
};

// mp4 takes H.264 with AAC (at 360p the progressive file already is that); webm takes VP9 with
// Opus; mkv and avi take the best at the height, which is VP9 with Opus here.
constexpr Choice kWithFfmpeg[] = {
    {"mp4", {"137+140", "137+140", "136+140", "135+140", "18", "18"}},
    {"webm", {"248+251", "248+251", "247+251", "244+251", "243+251", "243+251"}},
    {"mkv", {"248+251", "248+251", "247+251", "244+251", "243+251", "243+251"}},
    {"avi", {"248+251", "248+251", "247+251", "244+251", "243+251", "243+251"}},
};

// Without FFmpeg only the progressive MP4 can be saved as it is; nothing fits the others.
constexpr Choice kWithoutFfmpeg[] = {
    {"mp4", {"18", "18", "18", "18", "18", "18"}},
    {"webm", {"", "", "", "", "", ""}},
    {"mkv", {"", "", "", "", "", ""}},
    {"avi", {"", "", "", "", "", ""}},
};

// The sound alone: mp3 takes the best audio (Opus here), m4a the AAC, which it keeps as it is;
// "worst" the lowest bitrate. Without FFmpeg the m4a audio file is taken as it is.
constexpr Choice kAudioWithFfmpeg[] = {
    {"mp3", {"251", "251", "251", "251", "251", "140"}},
    {"m4a", {"140", "140", "140", "140", "140", "140"}},
};

constexpr Choice kAudioWithoutFfmpeg[] = {
    {"mp3", {"", "", "", "", "", ""}},
    {"m4a", {"140", "140", "140", "140", "140", "140"}},
};

std::string shell_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The format ids yt-dlp would download, or "" when it finds none (with the reason in why).
std::string simulate(const FormatRequest& request, std::string& why) {
    // --no-update: a release older than 90 days says so on every run.
    std::string command = std::string(KORVANE_YT_DLP) +
                          " --ignore-config --no-update --load-info-json " +
                          shell_quoted(KORVANE_VIDEO_SITE_INFO) + " -S " +
                          shell_quoted(request.sort) + " -f " + shell_quoted(request.selector);
    for (const std::string& arg : request.finish)
        command += " " + shell_quoted(arg);
    command += " --simulate --print format_id 2>&1";
    std::string out;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (!pipe) return "popen failed";
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    if (status == 0) return out;
    why = out;
    return "";
}

void check(std::span<const Choice> table, bool with_ffmpeg) {
    struct Run {
        std::string label, expected, why;
        std::future<std::string> chosen;
    };
    std::vector<Run> runs;
    for (const Choice& choice : table) {
        for (std::size_t i = 0; i < kQualities.size(); ++i) {
            Run run{std::string(choice.format) + " " + kQualities[i], choice.chosen[i], "", {}};
            runs.push_back(std::move(run));
        }
    }
    // Two yt-dlp processes at a time.
    for (std::size_t start = 0; start < runs.size(); start += 2) {
        for (std::size_t i = start; i < std::min(start + 2, runs.size()); ++i) {
            const Choice& choice = table[i / kQualities.size()];
            const FormatRequest request = build_format_selector(kQualities[i % kQualities.size()],
                                                                choice.format, with_ffmpeg);
            runs[i].chosen = std::async(std::launch::async, [request, &why = runs[i].why] {
                return simulate(request, why);
            });
        }
        for (std::size_t i = start; i < std::min(start + 2, runs.size()); ++i)
            runs[i].chosen.wait();
    }
    for (Run& run : runs) {
        const std::string chosen = run.chosen.get();
        EXPECT_EQ(chosen, run.expected) << run.label;
        if (run.expected.empty()) {
            EXPECT_NE(run.why.find("Requested format is not available"), std::string::npos)
                << run.label << ": " << run.why;
        }
    }
}

TEST(FormatChoice, VideoSiteWithFfmpeg) {
    check(kWithFfmpeg, true);
}

TEST(FormatChoice, VideoSiteWithoutFfmpeg) {
    check(kWithoutFfmpeg, false);
}

TEST(FormatChoice, VideoSiteAudioWithFfmpeg) {
    check(kAudioWithFfmpeg, true);
}

TEST(FormatChoice, VideoSiteAudioWithoutFfmpeg) {
    check(kAudioWithoutFfmpeg, false);
}

}  // namespace
}  // namespace korvane
