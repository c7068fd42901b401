// Times the yt-dlp runner with the test child standing in for yt-dlp:
//   pipeline: 1,000,000 progress lines, from spawn to the last Log event received, against
//             the same bytes through `cat > /dev/null`;
//   cancel:   from the cancel message to the whole process tree gone (the run returns only
//             once every process holding the output pipes has ended), median of 20.
// Usage: korvane_runner_bench [pipeline|cancel]...
#include <dirent.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "yt_dlp/runner.h"

namespace {

using Clock = std::chrono::steady_clock;
using korvane::CancelRequest;
using korvane::DownloadEvent;

const std::filesystem::path kChild = KORVANE_TEST_CHILD;
constexpr int kLines = 1'000'000;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Seconds from the start of the run to the last of kLines Log events.
double time_runner_pipeline() {
    auto [event_tx, event_rx] = korvane::make_channel<DownloadEvent>();
    auto [cancel_tx, cancel_rx] = korvane::make_channel<CancelRequest>();
    const auto start = Clock::now();
    auto running = std::async(
        std::launch::async, [rx = std::move(cancel_rx), tx = std::move(event_tx)]() mutable {
            return korvane::run_yt_dlp(kChild, {"progress:" + std::to_string(kLines)},
                                       std::move(rx), std::move(tx));
        });
    std::deque<DownloadEvent> batch;
    int logs = 0;
    double last_log = 0;
    while (event_rx.drain_into(batch)) {
        for (const auto& event : batch) {
            if (std::holds_alternative<DownloadEvent::Log>(event.kind) && ++logs == kLines)
                last_log = seconds_since(start);
        }
        batch.clear();
        if (logs < kLines) std::this_thread::yield();
    }
    const auto outcome = running.get();
    if (!outcome || logs != kLines) {
        std::fprintf(stderr, "pipeline run failed: %d lines, %s\n", logs,
                     outcome ? "ok" : outcome.error().c_str());
        std::exit(1);
    }
    return last_log;
}

double time_cat_floor() {
    const std::string command =
        "'" + kChild.string() + "' progress:" + std::to_string(kLines) + " | cat > /dev/null";
    const auto start = Clock::now();
    if (std::system(command.c_str()) != 0) {
        std::fprintf(stderr, "floor command failed\n");
        std::exit(1);
    }
    return seconds_since(start);
}

void pipeline() {
    constexpr int kRounds = 5;
    std::vector<double> runner;
    std::vector<double> floor;
    for (int i = 0; i < kRounds; ++i) {
        runner.push_back(time_runner_pipeline());
        floor.push_back(time_cat_floor());
    }
    const double runner_rate = kLines / median(runner);
    const double floor_rate = kLines / median(floor);
    std::printf("pipeline: %d progress lines, median of %d\n", kLines, kRounds);
    std::printf("  runner, spawn to last Log event: %.3f s, %.2f M lines/s\n", median(runner),
                runner_rate / 1e6);
    std::printf("  floor, cat > /dev/null:          %.3f s, %.2f M lines/s\n", median(floor),
                floor_rate / 1e6);
    std::printf("  ratio runner/floor (lines/s):    %.2f\n", runner_rate / floor_rate);
}

bool any_live_process_mentions(const std::string& marker) {
    DIR* proc = ::opendir("/proc");
    bool found = false;
    while (const dirent* entry = ::readdir(proc)) {
        const std::string name = entry->d_name;
        if (name.empty() || !std::all_of(name.begin(), name.end(), ::isdigit)) continue;
        std::ifstream cmdline("/proc/" + name + "/cmdline");
        const std::string text{std::istreambuf_iterator<char>(cmdline),
                               std::istreambuf_iterator<char>()};
        if (text.find(marker) == std::string::npos) continue;
        std::ifstream stat("/proc/" + name + "/stat");
        const std::string s{std::istreambuf_iterator<char>(stat), std::istreambuf_iterator<char>()};
        const std::size_t close = s.rfind(')');
        if (close != std::string::npos && close + 2 < s.size() && s[close + 2] != 'Z') found = true;
    }
    ::closedir(proc);
    return found;
}

// Seconds from the cancel message to the run's return, with a tree of four processes, one of
// which left the group with setsid and ignores SIGTERM and SIGHUP.
double time_cancel(int round) {
    const std::string marker =
        "korvane-cancel-bench-" + std::to_string(::getpid()) + "-" + std::to_string(round);
    const std::vector<std::string> args = {
        "env:" + marker,
        "spawn:env:" + marker + ",out:ready\n,sleep:600000",
        "spawn:setsid,ignore-term,env:" + marker + ",spawn:env:" + marker +
            ";out:ready\n;sleep:600000,out:ready\n,sleep:600000",
        "out:ready\n",
        "sleep:600000",
    };
    auto [event_tx, event_rx] = korvane::make_channel<DownloadEvent>();
    auto [cancel_tx, cancel_rx] = korvane::make_channel<CancelRequest>();
    auto running = std::async(
        std::launch::async, [args, rx = std::move(cancel_rx), tx = std::move(event_tx)]() mutable {
            return korvane::run_yt_dlp(kChild, args, std::move(rx), std::move(tx));
        });
    int ready = 0;
    while (ready < 4) {
        if (auto event = event_rx.try_recv()) {
            if (auto* log = std::get_if<DownloadEvent::Log>(&event->kind);
                log && log->text == "ready")
                ++ready;
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    // Cancel lands at a random point of the 50 ms poll cycle, as a click would.
    std::this_thread::sleep_for(std::chrono::microseconds(round * 2500 % 50000));
    const auto start = Clock::now();
    cancel_tx.send(CancelRequest{});
    const auto outcome = running.get();
    const double elapsed = seconds_since(start);
    if (outcome || outcome.error() != "Cancelled" || any_live_process_mentions(marker)) {
        std::fprintf(stderr, "cancel round %d: wrong outcome or a process left\n", round);
        std::exit(1);
    }
    return elapsed;
}

void cancel() {
    constexpr int kRounds = 20;
    std::vector<double> times;
    for (int i = 0; i < kRounds; ++i)
        times.push_back(time_cancel(i));
    std::printf("cancel: cancel message to tree gone, %d rounds, no process left\n", kRounds);
    std::printf("  median %.1f ms, min %.1f ms, max %.1f ms\n", median(times) * 1e3,
                *std::min_element(times.begin(), times.end()) * 1e3,
                *std::max_element(times.begin(), times.end()) * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> what(argv + 1, argv + argc);
    if (what.empty()) what = {"pipeline", "cancel"};
    for (const auto& w : what) {
        if (w == "pipeline") {
            pipeline();
        } else if (w == "cancel") {
            cancel();
        } else {
            std::fprintf(stderr, "unknown benchmark: %s\n", w.c_str());
            return 2;
        }
    }
    return 0;
}
