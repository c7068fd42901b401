// Reads an archive into memory as a download would leave it, takes the FFmpeg pair out of it
// into a folder, and prints the time of the extraction and the peak resident memory. With
// --cancel-after MS it asks the extraction to stop MS milliseconds in and prints how long the
// extraction took to return after that.
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <thread>

#include "tools/archive.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int main(int argc, char** argv) {
    int cancel_after = -1;
    if (argc == 5 && std::strcmp(argv[1], "--cancel-after") == 0) {
        cancel_after = std::atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s [--cancel-after MS] ARCHIVE OUT_DIR\n", argv[0]);
        return 2;
    }
    std::string body;
    {
        std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
        body.resize(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(body.data(), static_cast<std::streamsize>(body.size()));
    }
    std::atomic<Clock::rep> asked{0};  // when the cancel was asked for; 0 until then
    std::thread canceller;
    const auto start = Clock::now();
    if (cancel_after >= 0)
        canceller = std::thread([&] {
            std::this_thread::sleep_until(start + std::chrono::milliseconds(cancel_after));
            asked = Clock::now().time_since_epoch().count();
        });
    auto pair = korvane::extract_ffmpeg_pair(body, argv[2], korvane::kMaxToolBytes,
                                             [&] { return asked.load() != 0; });
    const auto ended = Clock::now();
    if (canceller.joinable()) canceller.join();
    if (cancel_after >= 0) {
        if (pair || !korvane::is_cancelled(pair.error())) {
            std::fprintf(stderr, "the extraction ended before the cancel\n");
            return 1;
        }
        std::printf("cancel_to_return_ms=%.2f\n",
                    ms(ended - Clock::time_point(Clock::duration(asked.load()))));
        return 0;
    }
    if (!pair) {
        std::fprintf(stderr, "%s\n", korvane::error_text(pair.error()).c_str());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("archive_bytes=%zu extract_ms=%.1f peak_rss_kib=%ld\n", body.size(),
                ms(ended - start), usage.ru_maxrss);
    return 0;
}
