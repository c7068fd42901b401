// The App's side of a real download, headless: peak memory and CPU while Debian's yt-dlp
// fetches a 200 MB file from a local server, and the CPU of the UI thread while yt-dlp is
// silent. The UI thread sleeps until the channel's wake-up, as the window does.
#include <sys/resource.h>
#include <time.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

#include "app/app.h"
#include "support/media_server.h"

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

// CPU time of the calling thread alone. It stands for the UI thread because run_until both reads
// it and drains the events on the same thread.
double thread_cpu_seconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) / 1e9;
}

// Sums user and system time over all threads of this process. RUSAGE_SELF leaves out child
// processes, so yt-dlp's own work is not charged to the App.
double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A high-water mark that never falls during the process, in KiB on Linux. main prints it straight
// after the big download, before the second one could raise it.
long peak_rss_kib() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Stands in for glfwWaitEvents / glfwPostEmptyEvent.
struct Waker {
    std::mutex mutex;
    std::condition_variable cv;
    // Remembers a wake that arrives while nobody is waiting, so the next wait returns at once.
    // Several wakes before one wait merge into a single frame.
    bool woken = false;
    void wake() {
        std::lock_guard lock(mutex);
        woken = true;
        cv.notify_one();
    }
    void wait(std::chrono::milliseconds limit) {
        std::unique_lock lock(mutex);
        cv.wait_for(lock, limit, [&] { return woken; });
        // Cleared under the lock and before the caller drains the events, so a wake that comes
        // during the drain still brings another frame.
        woken = false;
    }
};

struct Measured {
    double seconds, ui_cpu, process_cpu;
    long frames;
};

// stop is looked at once per frame, so a run can overshoot by the 1000 ms limit of a wait. For
// that reason the length is measured and returned, not assumed by the caller.
Measured run_until(korvane::App& app, Waker& waker, const std::function<bool()>& stop) {
    const auto start = std::chrono::steady_clock::now();
    const double ui0 = thread_cpu_seconds(), proc0 = process_cpu_seconds();
    long frames = 0;
    while (app.is_downloading() && !stop()) {
        waker.wait(1000ms);
        app.drain_job_events();
        ++frames;
    }
    return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
            thread_cpu_seconds() - ui0, process_cpu_seconds() - proc0, frames};
}

}  // namespace

int main(int argc, char** argv) {
    const fs::path yt_dlp = argc > 1 ? argv[1] : "/usr/bin/yt-dlp";
    const fs::path work =
        fs::temp_directory_path() / ("korvane-download-bench-" + std::to_string(getpid()));
    fs::create_directories(work / "tools");
    fs::create_directories(work / "media");
    fs::copy_file(yt_dlp, work / "tools" / "yt-dlp");
    std::system(("head -c 200000000 /dev/urandom > '" + (work / "media" / "big.mp4").string() + "'")
                    .c_str());

    const korvane::test::MediaServer server(work / "media", 600);
    if (server.port() == 0) return 1;

    Waker waker;
    korvane::AppServices services;
    services.tools.directory = work / "tools";
    // The callback holds a reference, so the waker has to be declared before the App and thereby
    // outlive it.
    services.wake = [&waker] { waker.wake(); };
    korvane::App app(std::move(services));
    app.edit_settings().output_directory = (work / "out").string();

    app.edit_settings().url = server.url("/big.mp4");
    app.queue_links();
    const Measured download = run_until(app, waker, [] { return false; });
    std::printf("| 200 MB download: wall time | %.1f s |\n", download.seconds);
    std::printf("| 200 MB download: App peak resident memory | %.1f MiB |\n",
                peak_rss_kib() / 1024.0);
    // The share is CPU time over wall time: 1.5 s of CPU in a 10 s download is 15 % of one core.
    std::printf("| 200 MB download: App CPU (all its threads) | %.2f s (%.1f%% of one core) |\n",
                download.process_cpu, 100.0 * download.process_cpu / download.seconds);
    std::printf("| 200 MB download: UI thread CPU, frames | %.3f s, %ld frames |\n",
                download.ui_cpu, download.frames);
    std::printf("(status: %s)\n", app.status().c_str());

    // yt-dlp waits on a server that sends nothing: the UI should sleep.
    std::system(("head -c 1000000 /dev/urandom > '" + (work / "media" / "quiet.mp4").string() + "'")
                    .c_str());
    app.edit_settings().url = server.url("/stall/quiet.mp4");
    app.queue_links();
    const auto settle = std::chrono::steady_clock::now() + 5s;  // yt-dlp's own start-up output
    // The figures of this run are dropped; it only lets the start-up output pass before the quiet
    // stretch is measured.
    run_until(app, waker, [&] { return std::chrono::steady_clock::now() > settle; });
    const auto quiet_end = std::chrono::steady_clock::now() + 10s;
    // With no wake-ups, the 1 s limit alone ends each wait, so about 10 frames in 10 s is the idle
    // figure.
    const Measured silent =
        run_until(app, waker, [&] { return std::chrono::steady_clock::now() > quiet_end; });
    std::printf("| yt-dlp silent for 10 s: UI thread CPU, frames | %.4f s, %ld frames |\n",
                silent.ui_cpu, silent.frames);
    std::printf(
        "| yt-dlp silent for 10 s: App CPU (all its threads) | %.3f s (%.2f%% of one core) |\n",
        silent.process_cpu, 100.0 * silent.process_cpu / silent.seconds);
    app.cancel_all();
    // The cancelled job is given time to end before the work folder is deleted beneath it.
    run_until(app, waker, [] { return false; });

    fs::remove_all(work);
    return 0;
}
