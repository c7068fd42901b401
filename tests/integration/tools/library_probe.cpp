// Loads libcurl the way the program does, in a process of its own, so that a test can hand it
// a library path: makes one request and prints how it ended.
// Usage: korvane_library_probe URL
#include <cstdio>

#include "platform/https.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s URL\n", argv[0]);
        return 2;
    }
    korvane::HttpsGet request;
    request.url = argv[1];
    const auto body = korvane::https_get(request);
    std::printf("%s\n", body ? "fetched" : korvane::error_text(body.error()).c_str());
    return 0;
}
