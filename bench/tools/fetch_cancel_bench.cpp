// How soon a release fetch ends after Cancel, and after its own deadline, against a host that
// accepts the connection and never answers (the TLS handshake waits for ever).
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "platform/https.h"

namespace {

using Clock = std::chrono::steady_clock;

double ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

// Takes the samples by value, so sorting leaves the caller's order alone. At least one sample is
// needed. With an even count the median is the upper of the middle two: for 20 samples, index 10,
// the eleventh smallest.
void print(const char* what, std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    std::printf("%-44s median %7.1f ms   max %7.1f ms   (%zu runs)\n", what,
                samples[samples.size() / 2], samples.back(), samples.size());
}

}  // namespace

int main() {
    // The kernel completes the connections into the backlog; nobody ever reads them.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero, so bind picks a free one and getsockname writes it back here for the
    // URL.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 64) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listen");
        return 1;
    }
    const std::string url = "https://127.0.0.1:" + std::to_string(ntohs(address.sin_port)) + "/a";
    constexpr int kRuns = 20;

    std::vector<double> cancel;
    for (int i = 0; i < kRuns; ++i) {
        // Both flag and timestamp: zero until the cancel, then the steady clock's tick count at
        // that moment.
        std::atomic<Clock::rep> asked{0};
        korvane::HttpsGet request;
        request.url = url;
        request.cancelled = [&] { return asked.load() != 0; };
        std::thread canceller([&] {
            // The delay grows from 150 ms to 397 ms (150 + 13 * 19) over the runs, so the cancels
            // land at different points of the wait.
            std::this_thread::sleep_for(std::chrono::milliseconds(150 + 13 * i));
            asked = Clock::now().time_since_epoch().count();
        });
        const auto result = korvane::https_get(request);
        const auto ended = Clock::now();
        // Joined after the end time is taken, so the join is not measured, and before any return,
        // since destroying a joinable thread terminates the program.
        canceller.join();
        if (result || !korvane::is_cancelled(result.error())) {
            std::fprintf(stderr, "unexpected outcome\n");
            return 1;
        }
        cancel.push_back(ms(ended - Clock::time_point(Clock::duration(asked.load()))));
    }
    print("Cancel to return, silent host", cancel);

    std::vector<double> deadline;
    for (int i = 0; i < kRuns / 2; ++i) {
        korvane::HttpsGet request;
        request.url = url;
        request.limits.timeout = std::chrono::milliseconds(500);
        const auto started = Clock::now();
        const auto result = korvane::https_get(request);
        // Only the time beyond the 500 ms limit is kept: a return after 512 ms gives 12.
        deadline.push_back(ms(Clock::now() - started) - 500.0);
        if (result) return 1;
    }
    print("past the 500 ms answer deadline, silent host", deadline);
    ::close(listener);
    return 0;
}
