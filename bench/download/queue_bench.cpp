// The queue against a server that sends at most 500 KB/s over each connection: six links to
// progressive files (one clip made by ffmpeg here, served under six names) pasted at once, with
// "Downloads at once" at 1 and at 3, in the same run, through the App as the window drives it;
// beside them, yt-dlp started by hand with the same arguments, one and three at a time (xargs).
//
// usage: korvane_queue_bench [--rounds N] [YT_DLP]
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "download/download_job.h"
#include "download/download_options.h"
#include "download/format_selector.h"
#include "support/media_server.h"
#include "timed_run.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using korvane::bench::median;
using korvane::bench::timed_run;

constexpr int kBytesPerSecond = 500'000;  // each connection's cap
constexpr int kLinks = 6;

// A 12 s 640x360 clip with sound, about 3 MB: six seconds at the cap. Noise keeps the encoder
// from making it small.
bool make_media(const fs::path& media) {
    fs::create_directories(media);
    const fs::path first = media / "clip-1.mp4";
    if (!timed_run({KORVANE_FFMPEG, "-y",
                    "-f",           "lavfi",
                    "-i",           "testsrc2=size=640x360:rate=25,noise=alls=8:allf=t",
                    "-f",           "lavfi",
                    "-i",           "sine=frequency=440:sample_rate=48000",
                    "-t",           "12",
                    "-c:v",         "libx264",
                    "-preset",      "ultrafast",
                    "-b:v",         "1800k",
                    "-maxrate",     "1800k",
                    "-bufsize",     "3600k",
                    "-pix_fmt",     "yuv420p",
                    "-c:a",         "aac",
                    "-b:a",         "96k",
                    "-movflags",    "+faststart",
                    first.string()})
             .ok)
        return false;
    for (int i = 2; i <= kLinks; ++i)
        fs::copy_file(first, media / ("clip-" + std::to_string(i) + ".mp4"));
    return true;
}

// A tool folder with yt-dlp, FFmpeg and ffprobe, as korvane keeps them.
fs::path make_tools(const fs::path& dir, const fs::path& yt_dlp) {
    fs::create_directories(dir);
    fs::copy_file(yt_dlp, dir / "yt-dlp");
    fs::create_symlink(KORVANE_FFMPEG, dir / "ffmpeg");
    fs::create_symlink(KORVANE_FFPROBE, dir / "ffprobe");
    return dir;
}

int landed_files(const fs::path& out) {
    std::error_code error;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(out, error))
        files += entry.is_regular_file() && entry.path().extension() == ".mp4";
    return files;
}

// The six links pasted into the URL field and Download pressed, mp4 at the best quality: the
// time until no item runs or waits (seconds -1 when one did not land), and the CPU time of
// every yt-dlp and FFmpeg it ran.
korvane::bench::Timed queue_of_six(const fs::path& tools, const fs::path& out,
                                   const std::string& links, int at_once) {
    fs::remove(tools / "queue.json");
    korvane::AppServices services;
    services.tools.directory = tools;
    korvane::App app(std::move(services));
    app.edit_settings().output_directory = out.string();
    app.edit_settings().url = links;
    app.edit_settings().video_format = "mp4";
    app.edit_settings().video_quality = "best";
    app.edit_settings().downloads_at_once = at_once;
    std::size_t most_at_once = 0;
    const double cpu0 = korvane::bench::children_cpu_seconds();
    const auto start = std::chrono::steady_clock::now();
    app.queue_links();
    while (app.unfinished_count() > 0) {
        most_at_once = std::max(most_at_once, app.running_count());
        std::this_thread::sleep_for(10ms);
        app.drain_job_events();
    }
    korvane::bench::Timed timed{
        .seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
        .cpu_seconds = korvane::bench::children_cpu_seconds() - cpu0,
        .ok = true};
    const bool all_done = app.queue().size() == kLinks &&
                          std::ranges::all_of(app.queue(), [](const korvane::QueueItem& item) {
                              return item.state == korvane::ItemState::Done;
                          });
    if (!all_done || landed_files(out) != kLinks ||
        most_at_once != static_cast<std::size_t>(at_once)) {
        std::fprintf(stderr, "%d at once: %d files, at most %zu ran together\n", at_once,
                     landed_files(out), most_at_once);
        for (const korvane::QueueItem& item : app.queue())
            std::fprintf(stderr, "  %s: %s\n", item.url.c_str(),
                         korvane::item_status(item, korvane::Language::English).c_str());
        timed.ok = false;
    }
    return timed;
}

std::string shell_quoted(std::string_view text) {
    std::string out = "'";
    for (const char c : text) {
        if (c == '\'')
            out.append("'\\''");
        else
            out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

// The same six downloads without the App: yt-dlp with the App's arguments, at_once at a time.
korvane::bench::Timed by_hand(const fs::path& work, const fs::path& tools, const fs::path& out,
                              const std::string& links, int at_once) {
    constexpr std::string_view kUrl = "URL";
    std::string script = "#!/bin/sh\nexec ";
    script.append(shell_quoted(fs::absolute(tools / "yt-dlp").string()));
    for (const std::string& arg : korvane::build_yt_dlp_arguments(
             korvane::kOutputFileTemplate, korvane::build_format_selector("best", "mp4", true),
             fs::absolute(tools), kUrl,
             korvane::option_arguments(korvane::DownloadOptions{}, "mp4", true)))
        script.append(" ").append(arg == kUrl ? std::string("\"$1\"") : shell_quoted(arg));
    std::ofstream(work / "by-hand.sh") << script << "\n";
    std::ofstream(work / "links.txt") << links;
    fs::create_directories(out);
    const std::string log = (work / "by-hand.log").string();
    std::string command = "xargs -P ";
    command.append(std::to_string(at_once))
        .append(" -n 1 sh ")
        .append(shell_quoted((work / "by-hand.sh").string()))
        .append(" < ")
        .append(shell_quoted((work / "links.txt").string()));
    korvane::bench::Timed timed = timed_run({"sh", "-c", command}, log, out.string());
    if (!timed.ok || landed_files(out) != kLinks) {
        std::fprintf(stderr, "by hand, %d at once: failed\n%s\n", at_once,
                     korvane::bench::read_text(log).c_str());
        timed.ok = false;
    }
    return timed;
}

std::string version_of(const fs::path& yt_dlp) {
    const fs::path log = fs::temp_directory_path() / "korvane-queue-version.txt";
    timed_run({yt_dlp.string(), "--version"}, log.string());
    std::string version = korvane::bench::read_text(log.string());
    fs::remove(log);
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r'))
        version.pop_back();
    return version;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 3;
    fs::path yt_dlp = "/usr/bin/yt-dlp";
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            yt_dlp = arg;
    }

    const fs::path work =
        fs::temp_directory_path() / ("korvane-queue-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    if (!make_media(work / "media")) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    const korvane::test::MediaServer server(work / "media", 3600, kBytesPerSecond);
    if (server.port() == 0) return 1;
    // One a line, as a paste of several links; under /slow/ each response is paced.
    std::string links;
    for (int i = 1; i <= kLinks; ++i)
        links += server.url("/slow/clip-" + std::to_string(i) + ".mp4") + "\n";
    const fs::path tools = make_tools(work / "tools", yt_dlp);

    std::printf("yt-dlp %s, %d links of %.1f MB, %d KB/s a connection\n",
                version_of(tools / "yt-dlp").c_str(), kLinks,
                static_cast<double>(fs::file_size(work / "media" / "clip-1.mp4")) / 1e6,
                kBytesPerSecond / 1000);
    std::printf("load average at the start: %s\n", korvane::bench::load_average().c_str());
    // Seconds and CPU seconds of the runs that landed every file, by kind: through the App or
    // by hand, one or three at once.
    struct Series {
        std::vector<double> seconds, cpu;
    } series[2][2];
    int failed = 0;
    for (int round = 0; round < rounds; ++round) {
        // The order turns from round to round, so that no kind always goes first.
        for (int k = 0; k < 4; ++k) {
            const int kind = (k + round) % 4;
            const bool app = kind < 2;
            const int at_once = kind % 2 ? 3 : 1;
            const fs::path out = work / ("run-" + std::to_string(round) + "-" + std::to_string(k));
            const korvane::bench::Timed timed = app ? queue_of_six(tools, out, links, at_once)
                                                    : by_hand(work, tools, out, links, at_once);
            if (!timed.ok) {
                ++failed;
            } else {
                series[app ? 0 : 1][kind % 2].seconds.push_back(timed.seconds);
                series[app ? 0 : 1][kind % 2].cpu.push_back(timed.cpu_seconds);
            }
            std::printf(
                "round %d, %s, %d at once: %.1f s, yt-dlp and FFmpeg CPU %.1f s (load %s)\n",
                round + 1, app ? "the App" : "by hand", at_once, timed.seconds, timed.cpu_seconds,
                korvane::bench::load_average().c_str());
            std::fflush(stdout);
            fs::remove_all(out);
        }
    }
    std::printf("load average at the end: %s\n\n", korvane::bench::load_average().c_str());

    std::printf(
        "| %d links, %d KB/s a connection, medians of %d | 1 at once | 3 at once | 3 / 1 (budget "
        "<= 0.4) | CPU of yt-dlp and FFmpeg, 1 / 3 at once |\n|---|---|---|---|---|\n",
        kLinks, kBytesPerSecond / 1000, rounds);
    for (int by = 0; by < 2; ++by) {
        const double m1 = median(series[by][0].seconds), m3 = median(series[by][1].seconds);
        std::printf("| %s | %.1f s | %.1f s | %.2f | %.1f s / %.1f s |\n",
                    by ? "yt-dlp by hand, same arguments (xargs -P)" : "through the App", m1, m3,
                    m1 > 0 ? m3 / m1 : 0.0, median(series[by][0].cpu), median(series[by][1].cpu));
    }
    if (failed) std::printf("(%d runs failed: see above)\n", failed);

    fs::remove_all(work);
    return 0;
}
