// The conversions korvane asks yt-dlp for, on 5 s 720p H.264 clips made by ffmpeg here: webm
// with FFmpeg's defaults (what yt-dlp's converter ran before it was given encoder options) and
// with korvane's, avi, and mp3. Each is run as yt-dlp's converter runs it, timed against the
// clip's length on this machine's cores, and the video compared with the source by FFmpeg's
// ssim filter. Then the webm download end to end through each yt-dlp named on the command line,
// with korvane's arguments: the converter's FFmpeg command line shows the options arrived.
//
// usage: korvane_convert_bench [--no-reference] [YT_DLP...]
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "download/download_job.h"
#include "download/format_selector.h"
#include "support/media_server.h"
#include "timed_run.h"

namespace {

namespace fs = std::filesystem;
using korvane::bench::read_text;
using korvane::bench::Timed;
using korvane::bench::timed_run;

constexpr double kClipSeconds = 5;

struct Source {
    const char* name;
    const char* picture;  // a lavfi source at 1280x720, 30 frames a second
};

constexpr Source kSources[] = {
    // The test pattern that the slow conversion was first measured on.
    {"test pattern", "testsrc2=size=1280x720:rate=30"},
    // Fine detail in constant motion: the hard case for a fast encoder.
    {"fractal zoom", "mandelbrot=size=1280x720:rate=30"},
};

// The encoder options korvane gives yt-dlp's converter for a format, split as yt-dlp splits them.
std::vector<std::string> converter_options(std::string_view format) {
    const auto finish = korvane::build_format_selector("best", format, true).finish;
    std::vector<std::string> options;
    for (std::size_t i = 0; i + 1 < finish.size(); ++i) {
        if (finish[i] != "--ppa") continue;
        std::string value = finish[i + 1].substr(finish[i + 1].find(':') + 1);
        for (std::size_t start = 0; start < value.size();) {
            const std::size_t end = std::min(value.find(' ', start), value.size());
            if (end > start) options.push_back(value.substr(start, end - start));
            start = end + 1;
        }
    }
    return options;
}

// SSIM of out's picture against the source's, over all frames ("All:" of FFmpeg's ssim filter).
std::string ssim(const fs::path& out, const fs::path& source) {
    const std::string log = out.string() + ".ssim.log";
    timed_run({KORVANE_FFMPEG, "-i", out.string(), "-i", source.string(), "-lavfi",
               "[0:v][1:v]ssim", "-f", "null", "-"},
              log);
    const std::string text = read_text(log);
    const std::size_t at = text.rfind("All:");
    return at == std::string::npos ? "?" : text.substr(at + 4, text.find(' ', at) - at - 4);
}

void print_row(const char* source, const char* what, const Timed& timed, const std::string& ssim,
               const fs::path& out) {
    std::error_code error;
    const auto size = fs::file_size(out, error);
    std::printf("| %s | %s | %.1f s (%.2fx real time) | %.1f s | %s | %.2f MB |%s\n", source, what,
                timed.seconds, kClipSeconds / timed.seconds, timed.cpu_seconds, ssim.c_str(),
                error ? 0.0 : static_cast<double>(size) / 1e6, timed.ok ? "" : " FAILED");
}

// yt-dlp's converter: every stream, nothing copied, then the options it was given.
std::vector<std::string> converter_command(const fs::path& in, std::vector<std::string> options,
                                           const fs::path& out) {
    std::vector<std::string> argv{KORVANE_FFMPEG, "-y", "-i",  in.string(),
                                  "-map",         "0",  "-dn", "-ignore_unknown"};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back(out.string());
    return argv;
}

}  // namespace

int main(int argc, char** argv) {
    bool reference = true;
    std::vector<fs::path> programs;
    for (int i = 1; i < argc; ++i) {
        if (std::string_view(argv[i]) == "--no-reference")
            reference = false;
        else
            programs.emplace_back(argv[i]);
    }
    const fs::path work =
        fs::temp_directory_path() / ("korvane-convert-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "media");

    std::printf("load average at the start: %s\n\n", korvane::bench::load_average().c_str());
    std::printf(
        "| source, 5 s 720p30 H.264 | conversion | wall | CPU | SSIM | size |\n"
        "|---|---|---|---|---|---|\n");
    std::vector<std::string> webm_options = converter_options("webm");
    std::vector<std::string> avi_options = converter_options("avi");
    // yt-dlp's converter asks for libxvid for avi before the options it is given.
    avi_options.insert(avi_options.begin(), {"-c:v", "libxvid", "-vtag", "XVID"});
    for (std::size_t s = 0; s < std::size(kSources); ++s) {
        const Source& source = kSources[s];
        const fs::path clip = work / "media" / ("clip" + std::to_string(s) + ".mp4");
        if (!timed_run({KORVANE_FFMPEG, "-y",
                        "-f",           "lavfi",
                        "-i",           source.picture,
                        "-f",           "lavfi",
                        "-i",           "sine=frequency=440:sample_rate=48000",
                        "-t",           "5",
                        "-c:v",         "libx264",
                        "-preset",      "veryfast",
                        "-crf",         "20",
                        "-pix_fmt",     "yuv420p",
                        "-c:a",         "aac",
                        "-b:a",         "128k",
                        clip.string()})
                 .ok) {
            std::fprintf(stderr, "ffmpeg could not make %s\n", source.name);
            return 1;
        }
        if (reference) {
            const fs::path out = work / "defaults.webm";
            const Timed timed = timed_run(converter_command(clip, {}, out));
            print_row(source.name, "webm, FFmpeg's defaults (before)", timed, ssim(out, clip), out);
        }
        {
            const fs::path out = work / "korvane.webm";
            const Timed timed = timed_run(converter_command(clip, webm_options, out));
            print_row(source.name, "webm, korvane's options", timed, ssim(out, clip), out);
        }
        {
            const fs::path out = work / "korvane.avi";
            const Timed timed = timed_run(converter_command(clip, avi_options, out));
            print_row(source.name, "avi, korvane's options", timed, ssim(out, clip), out);
        }
        {
            // yt-dlp's audio extraction for mp3 at korvane's --audio-quality.
            const std::string quality =
                korvane::build_format_selector("best", "mp3", true).finish[4];
            const fs::path out = work / "korvane.mp3";
            const Timed timed = timed_run({KORVANE_FFMPEG, "-y", "-i", clip.string(), "-vn",
                                           "-acodec", "libmp3lame", "-q:a", quality, out.string()});
            print_row(source.name, "mp3 (LAME VBR -q:a 2)", timed, "-", out);
        }
    }
    std::printf("\nkorvane's webm options: ");
    for (const std::string& option : webm_options)
        std::printf("%s ", option.c_str());
    std::printf("\n");

    if (!programs.empty()) {
        const korvane::test::MediaServer server(work / "media", 600);
        if (server.port() == 0) return 1;
        std::printf(
            "\n| webm download end to end, yt-dlp by hand with korvane's arguments | wall "
            "| the converter's FFmpeg options |\n|---|---|---|\n");
        for (const fs::path& program : programs) {
            const fs::path out = work / "end-to-end";
            const std::string url = server.url("/clip0.mp4");
            std::vector<std::string> command{fs::absolute(program).string(), "-v"};
            for (std::string& arg : korvane::build_yt_dlp_arguments(
                     std::string(korvane::kOutputFileTemplate),
                     korvane::build_format_selector("best", "webm", true),
                     fs::path(KORVANE_FFMPEG).parent_path(), url))
                command.push_back(std::move(arg));
            const fs::path log = fs::absolute(work / "end-to-end.log");
            fs::create_directories(out);
            const Timed timed = timed_run(command, log.string(), fs::absolute(out).string());
            const std::string text = read_text(log.string());
            // yt-dlp's version and the command line of its last FFmpeg run, the converter's.
            std::string version = "?", options = "?";
            constexpr std::string_view kVersion = "[debug] yt-dlp version ";
            if (auto at = text.find(kVersion); at != std::string::npos) {
                at += kVersion.size();
                version = text.substr(at, text.find(' ', at) - at);
            }
            if (auto at = text.rfind("-ignore_unknown"); at != std::string::npos)
                options = text.substr(at + 16, text.find(" file:", at) - at - 16);
            std::printf("| %s | %.1f s%s | %s |\n", version.c_str(), timed.seconds,
                        timed.ok && fs::exists(out / "clip0.webm") ? "" : " FAILED",
                        options.c_str());
            fs::remove_all(out);
        }
    }
    std::printf("\nload average at the end: %s\n", korvane::bench::load_average().c_str());
    fs::remove_all(work);
    return 0;
}
