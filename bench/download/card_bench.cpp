// From Download to the file with the card shown first, against a local site whose page and
// manifest each answer after a delay (0.75 s each, 1.5 s in all, as a real site's extraction
// takes) and that sends a 3 s DASH clip at 500 KB/s over each connection: korvane starting from
// the card's answer, korvane pressed before the card has answered, and yt-dlp by hand with the
// same arguments. Then a paste to the card against `yt-dlp -J` by hand with the probe's
// arguments. Also Download pressed while the card's probe runs, past its head start (the
// download waits for the answer). Each yt-dlp named on the command line is measured: Debian's and
// the current release.
//
// usage: korvane_card_bench [--rounds N] YT_DLP...
#include <unistd.h>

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
#include "support/video_site.h"
#include "timed_run.h"
#include "yt_dlp/probe.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using korvane::bench::median;
using korvane::bench::timed_run;

constexpr int kBytesPerSecond = 500'000;  // each connection's cap
// Together these make the 1.5 s that a download starting from the card's answer can spare. The
// 1.35 s budget in the table header is nine tenths of that, so a change to either delay calls for
// a new budget.
constexpr double kPageDelay = 0.75, kManifestDelay = 0.75;

// Works in two passes: one encode to source.mp4, then a repackaging of that file as DASH. It gives
// up at the first ffmpeg run that fails, and main then stops with an error.
bool make_site(const fs::path& site) {
    fs::create_directories(site / "dash");
    const std::string source = (site / "source.mp4").string();
    const std::string ffmpeg = KORVANE_FFMPEG;
    // At 30 frames a second, a keyframe every 60 frames, with scene cuts switched off, gives one
    // every 2 s. That matches the segment length of the DASH pass, which copies the stream and so
    // can split it only at keyframes. The 3 s clip becomes one segment of 2 s and one of 1 s. At
    // 1000 kbit/s the picture is about 375 KB, or 0.75 s of one connection's cap.
    if (!timed_run({ffmpeg,
                    "-y",
                    "-f",
                    "lavfi",
                    "-i",
                    "testsrc2=size=640x360:rate=30,noise=alls=6:allf=t",
                    "-f",
                    "lavfi",
                    "-i",
                    "sine=frequency=440:sample_rate=48000",
                    "-t",
                    "3",
                    "-c:v",
                    "libx264",
                    "-preset",
                    "ultrafast",
                    "-b:v",
                    "1000k",
                    "-maxrate",
                    "1000k",
                    "-bufsize",
                    "2000k",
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
             .ok)
        return false;
    // Picture and sound go into separate adaptation sets, so a download at best quality has two
    // streams to fetch and join, not one ready-made file.
    if (!timed_run({ffmpeg, "-y", "-i", source, "-map", "0:v", "-map", "0:a", "-c", "copy", "-f",
                    "dash", "-seg_duration", "2", "-adaptation_sets",
                    "id=0,streams=v id=1,streams=a", (site / "dash" / "manifest.mpd").string()})
             .ok)
        return false;
    // The DASH segments hold their own copy of the media, so the source is no longer needed. The
    // page names the manifest by a path relative to itself, which is why watch.html sits beside
    // the dash folder.
    fs::remove(site / "source.mp4");
    korvane::test::write_video_page(site / "watch.html", "Clip", "dash/manifest.mpd",
                                    "application/dash+xml");
    return true;
}

// The folder must be new for each program: copy_file and create_symlink both throw when their
// target exists. main numbers the folders (tools-0, tools-1) for that reason.
fs::path make_tools(const fs::path& dir, const fs::path& yt_dlp) {
    fs::create_directories(dir);
    fs::copy_file(yt_dlp, dir / "yt-dlp");
    fs::create_symlink(KORVANE_FFMPEG, dir / "ffmpeg");
    fs::create_symlink(KORVANE_FFPROBE, dir / "ffprobe");
    return dir;
}

bool landed_one_file(const fs::path& out) {
    std::error_code error;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(out, error))
        files += entry.is_regular_file() && entry.path().extension() == ".mp4";
    return files == 1;
}

// Each run through the App starts from a new one made here. The format and quality have to stay
// equal to the "best" and "mp4" that download_by_hand passes to the format selector, or the two
// sides would no longer fetch the same thing.
korvane::App make_app(const fs::path& tools, const fs::path& out) {
    korvane::AppServices services;
    services.tools.directory = tools;
    korvane::App app(std::move(services));
    app.edit_settings().output_directory = out.string();
    app.edit_settings().video_format = "mp4";
    app.edit_settings().video_quality = "best";
    return app;
}

// The link pasted into the URL field: the probe starts at once.
void paste(korvane::App& app, const std::string& url) {
    app.edit_settings().url = url;
    korvane::note_link_pasted(app);
    // wait_for_card leaves its loop on any status but Running, so the probe has to be under way by
    // the time this returns.
    korvane::poll_link_probe(app);
}

// Frames until the card has answered; false when it failed.
bool wait_for_card(korvane::App& app) {
    while (app.link_probe().status == korvane::ProbeStatus::Running) {
        // The sleep sets the resolution of the measurement: an answer is noticed about 2 ms late
        // at worst, little beside delays of 1.5 s.
        std::this_thread::sleep_for(2ms);
        korvane::poll_link_probe(app);
    }
    return app.link_probe().status == korvane::ProbeStatus::Done;
}

// Download pressed, frames until the file has landed; its seconds, or -1.
double press_and_wait(korvane::App& app, const fs::path& out, bool expect_answer) {
    // The clock starts before the link is queued, so time that the item spends waiting for the
    // card's answer counts as part of the download. expect_answer says which path the App should
    // take. A run that took the other one returns -1, which keeps it out of the wrong column.
    const auto start = Clock::now();
    app.queue_links();
    // An item may wait for the card's answer before its download starts.
    while (app.is_downloading() || app.queue().back().state == korvane::ItemState::Waiting) {
        std::this_thread::sleep_for(2ms);
        app.drain_job_events();
        // The probe has to be polled here too, since an item in the Waiting state is held for its
        // answer. Job events alone tell only of downloads that have started.
        korvane::poll_link_probe(app);
    }
    // Taken before the log is searched and the folder is listed, so the checks cost the run
    // nothing.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const std::string& log = app.shown_log().text;
    // This text has to match the App's log message word for word. If the message is reworded, the
    // runs that expect an answer all return -1.
    const bool from_answer = log.find("starts from the card's answer") != std::string::npos;
    if (!app.status_line().starts_with("Download complete") || !landed_one_file(out) ||
        from_answer != expect_answer) {
        std::fprintf(stderr, "through the App: %s\n%s\n", app.status_line().c_str(), log.c_str());
        return -1;
    }
    return seconds;
}

// The wait for the card lies outside the measured time, because press_and_wait starts its own
// clock. The result is what a user sees who presses Download with the card already on screen.
double card_shown_first(const fs::path& tools, const fs::path& out, const std::string& url) {
    korvane::App app = make_app(tools, out);
    paste(app, url);
    if (!wait_for_card(app)) return -1;
    return press_and_wait(app, out, true);
}

// Download follows the paste at once, within the probe's head start, so the log must not say that
// the download began from an answer.
double card_not_yet(const fs::path& tools, const fs::path& out, const std::string& url) {
    korvane::App app = make_app(tools, out);
    paste(app, url);
    return press_and_wait(app, out, false);
}

// Pressed once the probe has run past its head start: the download waits for the card's answer
// and starts from it.
double card_under_way(const fs::path& tools, const fs::path& out, const std::string& url) {
    korvane::App app = make_app(tools, out);
    paste(app, url);
    // Derived from the App's own constant, so the press stays a quarter of a second past the head
    // start if that constant is changed.
    const auto pressed = Clock::now() + korvane::kProbeHeadStart + 250ms;
    while (Clock::now() < pressed) {
        std::this_thread::sleep_for(2ms);
        korvane::poll_link_probe(app);
    }
    // A probe that has already ended would turn this into the case of card_shown_first, so the run
    // is counted as failed. The head start plus 250 ms therefore has to stay shorter than a whole
    // probe, of which the site's delays alone take 1.5 s.
    if (app.link_probe().status != korvane::ProbeStatus::Running) return -1;
    return press_and_wait(app, out, true);
}

// Building the App is left out of the time, while the paste is in it. probe_by_hand is the
// counterpart in the table.
double paste_to_card(const fs::path& tools, const fs::path& out, const std::string& url) {
    korvane::App app = make_app(tools, out);
    const auto start = Clock::now();
    paste(app, url);
    if (!wait_for_card(app)) return -1;
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// yt-dlp from a shell with the arguments the App gives it (the default options included).
double download_by_hand(const fs::path& tools, const fs::path& out, const std::string& url) {
    // The program and tool paths are made absolute so that they hold in whatever folder the
    // process is run.
    std::vector<std::string> argv{fs::absolute(tools / "yt-dlp").string()};
    for (std::string& arg : korvane::build_yt_dlp_arguments(
             std::string(korvane::kOutputFileTemplate),
             korvane::build_format_selector("best", "mp4", true), fs::absolute(tools), url,
             korvane::option_arguments(korvane::DownloadOptions{}, "mp4", true)))
        argv.push_back(std::move(arg));
    fs::create_directories(out);
    // The output folder goes to timed_run, as yt-dlp's arguments do not name it. It has to exist
    // before the start, hence the line above.
    const auto timed = timed_run(argv, "/dev/null", fs::absolute(out).string());
    return timed.ok && landed_one_file(out) ? timed.seconds : -1;
}

// A probe leaves no file to look for, so the outcome of the process alone decides whether the run
// counts.
double probe_by_hand(const fs::path& tools, const std::string& url) {
    std::vector<std::string> argv{fs::absolute(tools / "yt-dlp").string()};
    for (std::string& arg : korvane::build_probe_arguments(fs::absolute(tools), url))
        argv.push_back(std::move(arg));
    const auto timed = timed_run(argv);
    return timed.ok ? timed.seconds : -1;
}

// Results of one kind of run. The run functions return -1 on failure, and such values are only
// counted, so they cannot pull the median down: 4.1, -1 and 4.3 leave two times and one failure.
struct Times {
    std::vector<double> seconds;
    int failed = 0;
    void add(double value) {
        if (value < 0)
            ++failed;
        else
            seconds.push_back(value);
    }
    double mid() const { return median(seconds); }
};

// The version passes through a temporary file that is read back and deleted. Trailing line ends
// are stripped one character at a time, so "\r\n" takes two passes; a line end left in place would
// break the table row. The file name is fixed, which works because main asks one program after
// another.
std::string version_of(const fs::path& yt_dlp) {
    const fs::path log = fs::temp_directory_path() / "korvane-card-version.txt";
    timed_run({yt_dlp.string(), "--version"}, log.string());
    std::string version = korvane::bench::read_text(log.string());
    fs::remove(log);
    while (!version.empty() && (version.back() == '\n' || version.back() == '\r'))
        version.pop_back();
    return version;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    std::vector<fs::path> programs;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The number is consumed here by ++i, so it is not taken for a program path. atoi gives 0
        // for text that is no number, and max raises that to one round.
        if (arg == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else
            programs.emplace_back(arg);
    }
    if (programs.empty()) programs.emplace_back("/usr/bin/yt-dlp");

    // The process id keeps two benches running at once apart, and gives make_tools the fresh
    // folders it needs.
    const fs::path work =
        fs::temp_directory_path() / ("korvane-card-bench-" + std::to_string(getpid()));
    if (!make_site(work / "site")) {
        std::fprintf(stderr, "ffmpeg could not make the clip\n");
        return 1;
    }
    const korvane::test::VideoSite site(work / "site", work / "requests.log",
                                        {.page_delay = kPageDelay,
                                         .manifest_delay = kManifestDelay,
                                         .bytes_per_second = kBytesPerSecond,
                                         .lifetime_seconds = 3600});
    if (site.port() == 0) return 1;
    const std::string url = site.url("/watch.html");

    // The order of the fields matters: the push_back below fills them by position, with six empty
    // braces for the six kinds of run.
    struct Program {
        std::string version;
        fs::path tools;
        Times shown, not_yet, under_way, hand, card, probe;
    };
    std::vector<Program> measured;
    for (std::size_t p = 0; p < programs.size(); ++p) {
        const fs::path tools = make_tools(work / ("tools-" + std::to_string(p)), programs[p]);
        measured.push_back({version_of(tools / "yt-dlp"), tools, {}, {}, {}, {}, {}, {}});
    }

    std::printf("cores: %u, load average at the start: %s\n", std::thread::hardware_concurrency(),
                korvane::bench::load_average().c_str());
    // Counts up over all rounds, programs and kinds, so each run has a folder of its own and
    // landed_one_file sees that run's output alone.
    int run = 0;
    for (int round = 0; round < rounds; ++round) {
        for (Program& program : measured) {
            // The order turns from round to round, so that no kind always goes first.
            for (int k = 0; k < 6; ++k) {
                const fs::path out = work / ("run-" + std::to_string(run++)) / "out";
                // Round 0 runs the kinds as 0 1 2 3 4 5 and round 1 as 1 2 3 4 5 0, so the
                // download by hand moves from third place to second. A new kind needs a case here
                // and a larger count both in the loop and in the modulus.
                switch ((k + round) % 6) {
                    case 0:
                        program.shown.add(card_shown_first(program.tools, out, url));
                        break;
                    case 1:
                        program.not_yet.add(card_not_yet(program.tools, out, url));
                        break;
                    case 2:
                        program.hand.add(download_by_hand(program.tools, out, url));
                        break;
                    case 3:
                        program.card.add(paste_to_card(program.tools, out, url));
                        break;
                    case 4:
                        program.under_way.add(card_under_way(program.tools, out, url));
                        break;
                    default:
                        program.probe.add(probe_by_hand(program.tools, url));
                }
                // Removes the whole run-N folder. The probe by hand never creates one, and
                // remove_all accepts a path that does not exist.
                fs::remove_all(out.parent_path());
            }
        }
    }
    std::printf("load average at the end: %s\n\n", korvane::bench::load_average().c_str());

    std::printf(
        "| yt-dlp | by hand, same arguments | card shown first (from its answer) | saved (budget "
        ">= 1.35 s) | card not yet answered | / by hand (budget <= 1.05) | pressed %.2f s into "
        "the probe | / by hand | paste to card | yt-dlp -J by hand | / by hand (budget <= 1.05) "
        "|\n|---|---|---|---|---|---|---|---|---|---|---|\n",
        std::chrono::duration<double>(korvane::kProbeHeadStart + 250ms).count());
    for (const Program& p : measured) {
        // One failure of any kind marks the row, since some median in it then rests on fewer runs
        // than were asked for.
        const int failed = p.shown.failed + p.not_yet.failed + p.under_way.failed + p.hand.failed +
                           p.card.failed + p.probe.failed;
        // By hand 5.0 s against 3.4 s with the card shown saves 1.6 s, within the 1.35 s budget;
        // 5.1 s with the card not yet answered gives 1.020. The budgets are printed for the reader
        // and do not affect the exit code.
        std::printf(
            "| %s | %.2f s | %.2f s | %.2f s | %.2f s | %.3f | %.2f s | %.3f | %.2f s | %.2f s | "
            "%.3f |%s\n",
            p.version.c_str(), p.hand.mid(), p.shown.mid(), p.hand.mid() - p.shown.mid(),
            p.not_yet.mid(), p.not_yet.mid() / p.hand.mid(), p.under_way.mid(),
            p.under_way.mid() / p.hand.mid(), p.card.mid(), p.probe.mid(),
            p.card.mid() / p.probe.mid(), failed ? " (runs failed: see above)" : "");
    }
    std::printf("\n(medians of %d runs each; the site's delays: page %.2f s, manifest %.2f s)\n",
                rounds, kPageDelay, kManifestDelay);
    fs::remove_all(work);
    return 0;
}
