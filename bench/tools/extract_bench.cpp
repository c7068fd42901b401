// Reads an archive into memory as a download would leave it, takes the FFmpeg pair out of it
// into a folder, and prints the time of the extraction and the peak resident memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tools/archive.h"

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s ARCHIVE OUT_DIR\n", argv[0]);
        return 2;
    }
    std::string body;
    {
        std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
        body.resize(static_cast<std::size_t>(in.tellg()));
        in.seekg(0);
        in.read(body.data(), static_cast<std::streamsize>(body.size()));
    }
    const auto start = std::chrono::steady_clock::now();
    auto pair = korvane::extract_ffmpeg_pair(body, argv[2]);
    const auto took = std::chrono::steady_clock::now() - start;
    if (!pair) {
        std::fprintf(stderr, "%s\n", pair.error().c_str());
        return 1;
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("archive_bytes=%zu extract_ms=%.1f peak_rss_kib=%ld\n", body.size(),
                std::chrono::duration<double, std::milli>(took).count(), usage.ru_maxrss);
    return 0;
}
