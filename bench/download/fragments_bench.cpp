// Fragmented streams from a server that sends at most 500 KB/s over each connection: a 30 s
// 720p stream in 2 s segments as HLS and as DASH, made by ffmpeg here. korvane's arguments
// without --concurrent-fragments (as they were) and with it, both run through the App, against
// yt-dlp started by hand with the same arguments. Each yt-dlp named on the command line is
// measured: Debian's and the current release.
//
// usage: korvane_fragments_bench [--rounds N] YT_DLP...
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app.h"
#include "download/download_job.h"
#include "download/format_selector.h"
#include "support/media_server.h"
#include "timed_run.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using korvane::bench::median;
using korvane::bench::timed_run;

constexpr int kBytesPerSecond = 500'000;  // each connection's cap

// The stream's picture carries noise so that it costs what a real one does (about 6 MB).
bool make_media(const fs::path& media) {
    fs::create_directories(media / "hls");
    fs::create_directories(media / "dash");
    const std::string source = (media / "source.mp4").string();
    const std::string ffmpeg = KORVANE_FFMPEG;
    // One encode feeds both packagings, which copy its streams, so HLS and DASH carry the same
    // picture and sound. The chain stops at the first ffmpeg run that fails. A keyframe every 60
    // frames at 30 a second falls on each 2 s segment border, which makes 15 segments of picture.
    // At 1500 + 96 kbit/s the 30 s come to about 6 MB, or some 12 s over a single connection at
    // 500 KB/s. That is the time that fetching several fragments at once can cut.
    return timed_run({ffmpeg,
                      "-y",
                      "-f",
                      "lavfi",
                      "-i",
                      "testsrc2=size=1280x720:rate=30,noise=alls=6:allf=t",
                      "-f",
                      "lavfi",
                      "-i",
                      "sine=frequency=440:sample_rate=48000",
                      "-t",
                      "30",
                      "-c:v",
                      "libx264",
                      "-preset",
                      "ultrafast",
                      "-b:v",
                      "1500k",
                      "-maxrate",
                      "1500k",
                      "-bufsize",
                      "3000k",
                      "-g",
                      "60",
                      "-keyint_min",
                      "60",
                      "-sc_threshold",
                      "0",
                      "-pix_fmt",
                      "yuv420p",
                      "-c:a",
                      "aac",
                      "-b:a",
                      "96k",
                      source})
               .ok &&
           timed_run({ffmpeg, "-y", "-i", source, "-map", "0", "-c", "copy", "-f", "hls",
                      "-hls_time", "2", "-hls_playlist_type", "vod", "-hls_segment_filename",
                      (media / "hls" / "segment_%03d.ts").string(),
                      (media / "hls" / "stream.m3u8").string()})
               .ok &&
           timed_run({ffmpeg, "-y", "-i", source, "-map", "0:v", "-map", "0:a", "-c", "copy", "-f",
                      "dash", "-seg_duration", "2", "-adaptation_sets",
                      "id=0,streams=v id=1,streams=a", (media / "dash" / "manifest.mpd").string()})
               .ok;
}

// A tool folder with yt-dlp, FFmpeg and ffprobe, as korvane keeps them.
fs::path make_tools(const fs::path& dir, const fs::path& yt_dlp) {
    // Expects a folder not used before, because the copy and the links throw if their names are
    // taken.
    fs::create_directories(dir);
    fs::copy_file(yt_dlp, dir / "yt-dlp");
    fs::create_symlink(KORVANE_FFMPEG, dir / "ffmpeg");
    fs::create_symlink(KORVANE_FFPROBE, dir / "ffprobe");
    return dir;
}

// A tool folder whose yt-dlp drops "--concurrent-fragments N" and runs the real one: korvane's
// arguments as they were, through the same App.
fs::path make_tools_without_fragments(const fs::path& dir, const fs::path& real_yt_dlp) {
    fs::create_directories(dir);
    // The loop walks the original arguments while shift takes each off the front and set puts it
    // back at the end, so after one pass the list is whole again without the dropped pair. For
    // example, "-f x --concurrent-fragments 4 URL" becomes "-f x URL": the option sets skip, and
    // skip swallows the 4. Quoting "$@" and "$arg" keeps arguments with spaces in one piece. exec
    // replaces the shell, so the App deals with yt-dlp's own process and exit status.
    std::ofstream(dir / "yt-dlp") << "#!/bin/sh\n"
                                     "skip=0\n"
                                     "for arg; do\n"
                                     "  shift\n"
                                     "  if [ $skip = 1 ]; then skip=0; continue; fi\n"
                                     "  if [ \"$arg\" = --concurrent-fragments ]; then skip=1; "
                                     "continue; fi\n"
                                     "  set -- \"$@\" \"$arg\"\n"
                                     "done\n"
                                     "exec '"
                                  << real_yt_dlp.string() << "' \"$@\"\n";
    // A file written through ofstream is not executable, and the App has to be able to start this
    // one. The stream was a temporary, so the script is already closed and complete here.
    fs::permissions(dir / "yt-dlp", fs::perms::owner_all, fs::perm_options::add);
    fs::create_symlink(KORVANE_FFMPEG, dir / "ffmpeg");
    fs::create_symlink(KORVANE_FFPROBE, dir / "ffprobe");
    return dir;
}

// A run counts only if it leaves a single finished .mp4. Unjoined streams would show up as more
// than one file or under another extension, and a folder that does not exist counts as empty.
bool landed_one_file(const fs::path& out) {
    std::error_code error;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(out, error))
        files += entry.is_regular_file() && entry.path().extension() == ".mp4";
    return files == 1;
}

// A download through the App, mp4 at the best quality, as the window starts it.
double through_app(const fs::path& tools, const fs::path& out, const std::string& url) {
    korvane::AppServices services;
    services.tools.directory = tools;
    korvane::App app(std::move(services));
    app.edit_settings().output_directory = out.string();
    app.edit_settings().url = url;
    app.edit_settings().video_format = "mp4";
    app.edit_settings().video_quality = "best";
    // Setting up the App is not timed; the clock covers queueing the link up to the last job
    // event.
    const auto start = std::chrono::steady_clock::now();
    app.queue_links();
    while (app.is_downloading()) {
        // The download's end is noticed about 10 ms late at worst, which hardly shows in times
        // printed to a tenth of a second.
        std::this_thread::sleep_for(10ms);
        app.drain_job_events();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The status alone is not enough: the file has to be there too. The log is printed at once,
    // since the App holding it is gone when this returns.
    if (!app.status().starts_with("Download complete") || !landed_one_file(out)) {
        std::fprintf(stderr, "through the App: %s\n%s\n", app.status().c_str(), app.log().c_str());
        return -1;
    }
    return seconds;
}

// yt-dlp started from a shell with the same arguments as the App gives it.
double by_hand(const fs::path& tools, const fs::path& out, const std::string& url) {
    std::vector<std::string> argv{fs::absolute(tools / "yt-dlp").string()};
    // Uses the same template, format selector and tool folder as the App's run, so the difference
    // between the two is the App's own cost.
    for (std::string& arg : korvane::build_yt_dlp_arguments(
             std::string(korvane::kOutputFileTemplate),
             korvane::build_format_selector("best", "mp4", true), fs::absolute(tools), url))
        argv.push_back(std::move(arg));
    fs::create_directories(out);
    // The log sits beside the output folder, not in it. main deletes both after the run, so a
    // failure has to print the log here.
    const std::string log = fs::absolute(out.parent_path() / "by-hand.log").string();
    const auto timed = timed_run(argv, log, fs::absolute(out).string());
    if (!timed.ok || !landed_one_file(out)) {
        std::fprintf(stderr, "by hand: failed\n%s\n", korvane::bench::read_text(log).c_str());
        return -1;
    }
    return timed.seconds;
}

// Seconds of the runs that ended with the file; the others are counted apart.
struct Times {
    std::vector<double> seconds;
    int failed = 0;
    void add(double value) {
        // Both run functions report failure as -1, and a real duration cannot be negative.
        if (value < 0)
            ++failed;
        else
            seconds.push_back(value);
    }
};

// The three kinds compared for one stream: the App with the wrapper that drops the option, the App
// with yt-dlp as it is, and yt-dlp by hand.
struct Series {
    Times before, after, hand;
};

// Reads the version back from a temporary log and cuts the line end, which would otherwise split
// the table row.
std::string version_of(const fs::path& yt_dlp) {
    const fs::path log = fs::temp_directory_path() / "korvane-fragments-version.txt";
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
    std::vector<fs::path> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Taking the next argument with ++i keeps the number out of the list of programs. Zero, a
        // negative number or plain text all end up as one round.
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            programs.emplace_back(arg);
    }
    if (programs.empty()) programs.emplace_back("/usr/bin/yt-dlp");

    // The process id in the name gives each start of the bench a folder of its own, so the tool
    // folders below are always new.
    const fs::path work =
        fs::temp_directory_path() / ("korvane-fragments-bench-" + std::to_string(getpid()));
    fs::create_directories(work);
    if (!make_media(work / "media")) {
        std::fprintf(stderr, "ffmpeg could not make the stream\n");
        return 1;
    }
    // The cap is what makes the comparison meaningful: with one connection held to 500 KB/s, more
    // fragments at a time means more bandwidth. The server has to stay alive until the last run is
    // over.
    const korvane::test::MediaServer server(work / "media", 3600, kBytesPerSecond);
    if (server.port() == 0) return 1;
    // Under /slow/ every response is paced; a connection carries one response at a time.
    const std::pair<const char*, std::string> streams[] = {
        {"HLS", server.url("/slow/hls/stream.m3u8")},
        {"DASH", server.url("/slow/dash/manifest.mpd")},
    };

    // series runs parallel to streams: entry s holds the times for streams[s], and both loops
    // below rely on that.
    struct Program {
        std::string version;
        fs::path with, without;
        Series series[std::size(streams)];
    };
    std::vector<Program> measured;
    for (std::size_t p = 0; p < programs.size(); ++p) {
        // Made before the wrapper's folder, because the wrapper runs the yt-dlp that is copied
        // here. Both therefore use the same program, and one version serves for the two.
        const fs::path tools = make_tools(work / ("tools-" + std::to_string(p)), programs[p]);
        measured.push_back(
            {version_of(tools / "yt-dlp"),
             tools,
             make_tools_without_fragments(work / ("tools-" + std::to_string(p) + "-one-at-a-time"),
                                          tools / "yt-dlp"),
             {}});
    }

    std::printf("load average at the start: %s\n", korvane::bench::load_average().c_str());
    int run = 0;
    for (int round = 0; round < rounds; ++round) {
        for (Program& program : measured) {
            for (std::size_t s = 0; s < std::size(streams); ++s) {
                Series& series = program.series[s];
                const std::string& url = streams[s].second;
                // The order turns from round to round, so that no kind always goes first.
                for (int k = 0; k < 3; ++k) {
                    // A new folder for each run keeps an earlier file from being counted as this
                    // run's result.
                    const fs::path out = work / ("run-" + std::to_string(run++)) / "out";
                    // The rounds go before-after-hand, after-hand-before, hand-before-after. With
                    // the default three rounds each kind takes each place once, so a drift in the
                    // machine's load is spread evenly over them.
                    switch ((k + round) % 3) {
                        case 0:
                            series.before.add(through_app(program.without, out, url));
                            break;
                        case 1:
                            series.after.add(through_app(program.with, out, url));
                            break;
                        default:
                            series.hand.add(by_hand(program.with, out, url));
                    }
                    // Takes the log by hand along with the output, so the disk use does not grow
                    // with the number of rounds.
                    fs::remove_all(out.parent_path());
                }
            }
        }
    }
    std::printf("load average at the end: %s\n\n", korvane::bench::load_average().c_str());

    std::printf(
        "| stream, %d KB/s a connection | yt-dlp | before: one fragment at a time | after: "
        "--concurrent-fragments | after / before (budget <= 0.55) | yt-dlp by hand, same "
        "arguments | after / by hand (budget <= 1.1) |\n|---|---|---|---|---|---|---|\n",
        kBytesPerSecond / 1000);
    for (const Program& program : measured) {
        for (std::size_t s = 0; s < std::size(streams); ++s) {
            const Series& series = program.series[s];
            // The medians cover successful runs only. With 15.0 s before, 7.5 s after and 7.2 s by
            // hand, the row shows 0.50 against a budget of 0.55 and 1.04 against 1.1.
            const double before = median(series.before.seconds),
                         after = median(series.after.seconds), hand = median(series.hand.seconds);
            // Any failure among the three kinds flags the row, and the details are already on
            // stderr.
            const int failed = series.before.failed + series.after.failed + series.hand.failed;
            std::printf("| %s | %s | %.1f s | %.1f s | %.2f | %.1f s | %.2f |%s\n",
                        streams[s].first, program.version.c_str(), before, after, after / before,
                        hand, after / hand, failed ? " (runs failed: see above)" : "");
        }
    }
    std::printf("\n(medians of %d runs each)\n", rounds);

    fs::remove_all(work);
    return 0;
}
