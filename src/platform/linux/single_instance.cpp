#include "platform/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "platform/os_error.h"

namespace korvane {

namespace {

// How long one side waits for the other's next bytes before it gives up on the exchange.
constexpr int kExchangeTimeoutMs = 5000;
constexpr std::string_view kReceived = "ok\n";

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// The channel's address: a socket in the abstract namespace, which needs no file and goes with
// the process that bound it.
sockaddr_un channel_address(const std::filesystem::path& folder, socklen_t& length) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string name = "korvane-" + instance_key(folder);
    std::memcpy(address.sun_path + 1, name.data(), name.size());  // sun_path[0] = 0: abstract
    length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    return address;
}

void set_timeout(int fd) {
    timeval limit{kExchangeTimeoutMs / 1000, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

bool write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Reads until the peer closes its side, at most limit bytes; nullopt on a failure or more.
std::optional<std::string> read_all(int fd, std::size_t limit) {
    std::string bytes;
    char buffer[16384];
    for (;;) {
        const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return std::nullopt;
        if (got == 0) return bytes;
        bytes.append(buffer, static_cast<std::size_t>(got));
        if (bytes.size() > limit) return std::nullopt;
    }
}

// One later start's request, taken whole from a connection of the same user.
std::optional<InstanceRequest> take_request(int connection) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0 ||
        peer.uid != ::geteuid())
        return std::nullopt;  // the channel's name is open to every user: only ours are heard
    set_timeout(connection);
    const std::optional<std::string> bytes = read_all(connection, kMaxInstanceRequestBytes);
    if (!bytes) return std::nullopt;
    std::optional<InstanceRequest> request = decode_instance_request(*bytes);
    if (request) write_all(connection, kReceived);
    return request;
}

}  // namespace

struct InstanceLock::Impl {
    int lock_fd = -1;    // the folder itself, flock'ed
    int listen_fd = -1;  // the channel; -1 when it could not be bound
    int stop_fd = -1;    // an eventfd that ends the listening thread
    std::thread listener;

    ~Impl() {
        stop();
        close_fd(listen_fd);
        close_fd(lock_fd);  // the lock goes with the last descriptor
    }
    void stop() {
        if (listener.joinable()) {
            const std::uint64_t one = 1;
            [[maybe_unused]] const auto written = ::write(stop_fd, &one, sizeof one);
            listener.join();
        }
        close_fd(stop_fd);
    }
};

InstanceLock::InstanceLock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceLock::InstanceLock(InstanceLock&&) noexcept = default;
InstanceLock& InstanceLock::operator=(InstanceLock&&) noexcept = default;
InstanceLock::~InstanceLock() = default;

void InstanceLock::stop_listening() {
    if (impl_) impl_->stop();
}

void InstanceLock::listen(std::function<void(InstanceRequest)> on_request) {
    if (!impl_ || impl_->listen_fd < 0 || impl_->listener.joinable()) return;
    impl_->stop_fd = ::eventfd(0, EFD_CLOEXEC);
    if (impl_->stop_fd < 0) return;
    impl_->listener = std::thread([listen_fd = impl_->listen_fd, stop_fd = impl_->stop_fd,
                                   on_request = std::move(on_request)] {
        for (;;) {
            pollfd watched[2] = {{listen_fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
            if (::poll(watched, 2, -1) < 0) {
                if (errno == EINTR) continue;
                return;
            }
            if (watched[1].revents != 0) return;
            if ((watched[0].revents & POLLIN) == 0) continue;
            int connection = ::accept4(listen_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (connection < 0) continue;
            std::optional<InstanceRequest> request = take_request(connection);
            close_fd(connection);
            if (request) on_request(std::move(*request));
        }
    });
}

std::expected<std::optional<InstanceLock>, std::string> claim_program_folder(
    const std::filesystem::path& folder) {
    auto impl = std::make_unique<InstanceLock::Impl>();
    // The folder itself is locked, not a file in it: a folder that cannot be written still
    // holds its lock, and no file is left behind.
    impl->lock_fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (impl->lock_fd < 0) return std::unexpected(last_os_error_text());
    if (::flock(impl->lock_fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK) return std::optional<InstanceLock>();
        return std::unexpected(last_os_error_text());
    }
    // Bound while the lock is held, so that no two processes bind it for one folder; a start
    // that finds the lock held and the channel not yet there says that korvane runs.
    impl->listen_fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    socklen_t length = 0;
    const sockaddr_un address = channel_address(folder, length);
    if (impl->listen_fd >= 0 &&
        (::bind(impl->listen_fd, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
         ::listen(impl->listen_fd, 8) != 0))
        close_fd(impl->listen_fd);
    return std::optional<InstanceLock>(InstanceLock(std::move(impl)));
}

std::expected<void, std::string> send_to_running_instance(const std::filesystem::path& folder,
                                                          const InstanceRequest& request) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return std::unexpected(last_os_error_text());
    set_timeout(fd);
    socklen_t length = 0;
    const sockaddr_un address = channel_address(folder, length);
    std::expected<void, std::string> sent;
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), length) != 0) {
        sent = std::unexpected(last_os_error_text());
    } else if (!write_all(fd, encode_instance_request(request)) || ::shutdown(fd, SHUT_WR) != 0) {
        sent = std::unexpected(last_os_error_text());
    } else if (const auto answer = read_all(fd, 64); !answer || *answer != kReceived) {
        sent = std::unexpected(answer ? std::string("no answer") : last_os_error_text());
    }
    close_fd(fd);
    return sent;
}

}  // namespace korvane
