// A queue of N items (10,000 unless told) run through the App and its window drawn headless,
// every item's job played by this program through the App's job starter (each ends in the
// frame after it started; every fifth fails with a reason): bytes written to queue.json in all
// against the file that holds all N waiting, the longest frame, and Cancel all with N waiting.
// With "logs": twenty items of 70 MB of output, and the memory their logs keep.
#include <malloc.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "app/app.h"
#include "support/headless_ui.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"

namespace korvane {
namespace {

using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Bytes this process has handed to write(2) so far, as Linux counts them.
std::uint64_t written_by_process() {
    std::ifstream io("/proc/self/io");
    std::string name;
    std::uint64_t value = 0;
    while (io >> name >> value)
        if (name == "wchar:") return value;
    return 0;
}

std::string links(std::size_t count) {
    std::string text;
    for (std::size_t i = 0; i < count; ++i)
        text += "https://videos.example.invalid/watch?v=" + std::to_string(1'000'000 + i) + "\n";
    return text;
}

struct Bench {
    test::TempDir dir;
    test::HeadlessUi ui;
    std::vector<JobEventSender> running;
    App app{[this] {
        AppServices services;
        services.tools.directory = dir.path();
        services.start_job = [this](const JobOrder&,
                                    JobBody) -> std::expected<JobHandle, std::string> {
            auto [tx, rx] = make_channel<JobEvent>();
            running.push_back(std::move(tx));
            return JobHandle{JobKind::Download, std::move(rx), {}};
        };
        return services;
    }()};
    MainWindow view;

    double frame() {
        const auto start = Clock::now();
        ui.frame([this] { draw_frame(view, app); });
        return ms_since(start);
    }
};

void run_through(std::size_t count) {
    Bench b;
    b.app.edit_settings().downloads_at_once = 4;
    b.frame();
    b.app.edit_settings().url = links(count);
    const auto paste = Clock::now();
    b.app.queue_links();
    const double paste_ms = ms_since(paste);
    b.app.queue_store().wait();
    const auto waiting_file = std::filesystem::file_size(b.dir / "queue.json");
    const std::uint64_t process_before = written_by_process();

    double longest = 0, total = 0;
    std::size_t frames = 0, ended = 0;
    while (!b.running.empty()) {
        std::vector<JobEventSender> now = std::move(b.running);
        b.running.clear();
        for (JobEventSender& job : now) {
            job.send({JobEvent::Log{"[download] 100% of 10.00MiB"}});
            if (++ended % 5 == 0) {
                job.send({JobEvent::Failure{"HTTP Error 404: Not Found"}});
                job.send({JobEvent::Finished{std::unexpected(std::string("exit code 1"))}});
            } else {
                job.send({JobEvent::Finished{}});
            }
        }
        const double ms = b.frame();
        longest = std::max(longest, ms);
        total += ms;
        ++frames;
    }
    b.app.queue_store().wait();
    const QueueWrites writes = b.app.queue_store().writes();
    const std::uint64_t process_bytes = written_by_process() - process_before;
    std::printf("queue of %zu items run through, 4 at once, every fifth failing:\n", count);
    std::printf(
        "  paste of %zu links (one write): %.1f ms; queue.json with all waiting: %ju bytes\n",
        count, paste_ms, static_cast<std::uintmax_t>(waiting_file));
    std::printf(
        "  queue.json written in all (paste included): %ju bytes in %ju writes (%ju fresh "
        "files) = %.2fx the waiting file; write(2) bytes of the run: %ju\n",
        static_cast<std::uintmax_t>(writes.bytes), static_cast<std::uintmax_t>(writes.writes),
        static_cast<std::uintmax_t>(writes.fresh),
        static_cast<double>(writes.bytes) / static_cast<double>(waiting_file),
        static_cast<std::uintmax_t>(process_bytes));
    std::printf("  frames: %zu, longest %.2f ms, mean %.3f ms; queue.json at the end: %ju bytes\n",
                frames, longest, total / static_cast<double>(frames),
                static_cast<std::uintmax_t>(std::filesystem::file_size(b.dir / "queue.json")));
}

void cancel_all(std::size_t count) {
    Bench b;
    b.app.edit_settings().downloads_at_once = 2;
    b.frame();
    b.app.edit_settings().url = links(count);
    b.app.queue_links();
    b.frame();
    b.app.queue_store().wait();
    const std::uint64_t before = b.app.queue_store().writes().writes;
    const auto start = Clock::now();
    b.app.cancel_all();
    const double cancel_ms = ms_since(start);
    const double next_frame = b.frame();
    b.app.queue_store().wait();
    std::printf(
        "Cancel all with %zu waiting: %.2f ms, the next frame %.2f ms, queue.json "
        "written %ju time(s)\n",
        count, cancel_ms, next_frame,
        static_cast<std::uintmax_t>(b.app.queue_store().writes().writes - before));
}

// Resident memory in MiB, as Linux counts it.
double resident_mib() {
    std::ifstream status("/proc/self/status");
    std::string name;
    while (status >> name) {
        if (name == "VmRSS:") {
            double kib = 0;
            status >> kib;
            return kib / 1024;
        }
        status.ignore(1 << 20, '\n');
    }
    return 0;
}

// Twenty items of 70 MB of output each, four at once: what the logs keep once they have ended,
// and the highest resident memory on the way.
void logs(std::size_t items, std::size_t bytes_each) {
    Bench b;
    b.app.edit_settings().downloads_at_once = 4;
    b.frame();
    const double before = resident_mib();
    b.app.edit_settings().url = links(items);
    b.app.queue_links();
    const std::string line(999, 'x');
    double peak = 0;
    while (!b.running.empty()) {
        std::vector<JobEventSender> now = std::move(b.running);
        b.running.clear();
        for (std::size_t sent = 0; sent < bytes_each; sent += line.size() + 1) {
            for (JobEventSender& job : now)
                job.send({JobEvent::Log{line}});
            if (sent % (8 << 20) < line.size() + 1) {  // the window takes them as they come
                while (b.app.drain_job_events()) {
                }
                peak = std::max(peak, resident_mib());
            }
        }
        for (JobEventSender& job : now)
            job.send({JobEvent::Finished{}});
        while (b.app.drain_job_events()) {
        }
        peak = std::max(peak, resident_mib());
    }
    b.frame();
    std::size_t kept = 0;
    for (const QueueItem& item : b.app.queue())
        kept += item.activity.log.text.capacity();
    const double after = resident_mib();
    malloc_trim(0);  // what the allocator keeps for later, given back: the logs' own share
    std::printf(
        "%zu items of %zu MB of output each, 4 at once: logs keep %.1f MiB once all "
        "ended; resident %.0f MiB at most while they ran, %.0f MiB after, %.0f MiB once "
        "the allocator gave back what it kept (%.0f MiB before the paste)\n",
        items, bytes_each / 1'000'000, static_cast<double>(kept) / (1 << 20), peak, after,
        resident_mib(), before);
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "logs") {
        korvane::logs(20, 70'000'000);
        return 0;
    }
    const std::size_t count = argc > 1 ? std::stoul(argv[1]) : 10'000;
    korvane::run_through(count);
    korvane::cancel_all(count);
}
