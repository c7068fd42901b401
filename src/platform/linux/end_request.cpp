#include "platform/end_request.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <thread>

namespace korvane {

namespace {

constexpr std::array kEndSignals = {SIGTERM, SIGHUP, SIGINT};

// The pipe the handler writes to: a signal handler may call write() and nothing like a
// condition variable or the window system, so a thread of its own reads the byte and acts.
int signal_pipe_write = -1;

extern "C" void note_end_signal(int signal_number) {
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(signal_number);
    [[maybe_unused]] const auto written = ::write(signal_pipe_write, &byte, 1);
    errno = saved;
}

}  // namespace

struct EndRequestWatch::Impl {
    int pipe_read = -1;
    int pipe_write = -1;
    int stop_read = -1;
    int stop_write = -1;
    std::array<struct sigaction, kEndSignals.size()> previous{};
    std::thread watcher;
};

EndRequestWatch::EndRequestWatch(std::function<void()> on_end) : impl_(std::make_unique<Impl>()) {
    int signal_pipe[2];
    int stop_pipe[2];
    if (::pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
    if (::pipe2(stop_pipe, O_CLOEXEC) != 0) {
        ::close(signal_pipe[0]);
        ::close(signal_pipe[1]);
        return;
    }
    impl_->pipe_read = signal_pipe[0];
    impl_->pipe_write = signal_pipe[1];
    impl_->stop_read = stop_pipe[0];
    impl_->stop_write = stop_pipe[1];
    signal_pipe_write = impl_->pipe_write;
    impl_->watcher = std::thread(
        [read_fd = impl_->pipe_read, stop_fd = impl_->stop_read, on_end = std::move(on_end)] {
            for (;;) {
                pollfd watched[2] = {{read_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
                if (::poll(watched, 2, -1) < 0) {
                    if (errno == EINTR) continue;
                    return;
                }
                if (watched[1].revents != 0) return;
                unsigned char bytes[64];
                bool got = false;
                while (::read(read_fd, bytes, sizeof bytes) > 0)
                    got = true;
                if (got) on_end();
            }
        });
    // The handler, unlike an ignored signal, is reset in the children at exec: yt-dlp and
    // what it starts keep the usual meaning of these signals.
    struct sigaction action {};
    action.sa_handler = note_end_signal;
    action.sa_flags = SA_RESTART;
    sigemptyset(&action.sa_mask);
    for (std::size_t i = 0; i < kEndSignals.size(); ++i) {
        ::sigaction(kEndSignals[i], nullptr, &impl_->previous[i]);
        // One that was ignored when the program started stays ignored: nohup's SIGHUP, the
        // SIGINT of a program started in the background by a shell.
        if (impl_->previous[i].sa_handler != SIG_IGN) ::sigaction(kEndSignals[i], &action, nullptr);
    }
}

EndRequestWatch::~EndRequestWatch() {
    if (impl_->pipe_write < 0) return;
    for (std::size_t i = 0; i < kEndSignals.size(); ++i)
        ::sigaction(kEndSignals[i], &impl_->previous[i], nullptr);
    const unsigned char byte = 0;
    [[maybe_unused]] const auto written = ::write(impl_->stop_write, &byte, 1);
    impl_->watcher.join();
    signal_pipe_write = -1;
    for (int fd : {impl_->pipe_read, impl_->pipe_write, impl_->stop_read, impl_->stop_write})
        ::close(fd);
}

}  // namespace korvane
