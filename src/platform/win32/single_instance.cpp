#include "platform/single_instance.h"

#include <windows.h>

#include <thread>

#include "platform/os_error.h"
#include "platform/win32/wide_text.h"

namespace korvane {

namespace {

// How long one side waits for the other's next bytes before it gives up on the exchange.
constexpr DWORD kExchangeTimeoutMs = 5000;
constexpr std::string_view kReceived = "ok\n";
constexpr std::string_view kEndLine = "\nend\n";

std::wstring mutex_name(const std::filesystem::path& folder) {
    return L"Local\\korvane-" + to_wide(instance_key(folder));
}

std::wstring pipe_name(const std::filesystem::path& folder) {
    return L"\\\\.\\pipe\\korvane-" + to_wide(instance_key(folder));
}

void close_handle(HANDLE& handle) {
    if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    handle = nullptr;
}

// An overlapped operation finished within the exchange's time, unless stop was set first.
bool finish_overlapped(HANDLE pipe, OVERLAPPED& overlapped, HANDLE stop, DWORD& transferred,
                       DWORD timeout) {
    const HANDLE waited[2] = {stop, overlapped.hEvent};
    const DWORD woke = WaitForMultipleObjects(2, waited, FALSE, timeout);
    if (woke != WAIT_OBJECT_0 + 1) {
        CancelIo(pipe);
        GetOverlappedResult(pipe, &overlapped, &transferred, TRUE);
        return false;
    }
    return GetOverlappedResult(pipe, &overlapped, &transferred, FALSE) != 0;
}

// The bytes of one request, up to its last line; nullopt when it did not come whole in time.
std::optional<std::string> read_request(HANDLE pipe, HANDLE stop, HANDLE event) {
    std::string bytes;
    char buffer[16384];
    while (!bytes.ends_with(kEndLine)) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        DWORD got = 0;
        if (!ReadFile(pipe, buffer, sizeof buffer, &got, &overlapped)) {
            if (GetLastError() != ERROR_IO_PENDING) return std::nullopt;
            if (!finish_overlapped(pipe, overlapped, stop, got, kExchangeTimeoutMs))
                return std::nullopt;
        }
        if (got == 0) return std::nullopt;
        bytes.append(buffer, got);
        if (bytes.size() > kMaxInstanceRequestBytes) return std::nullopt;
    }
    return bytes;
}

void write_answer(HANDLE pipe, HANDLE stop, HANDLE event) {
    OVERLAPPED overlapped{};
    overlapped.hEvent = event;
    DWORD written = 0;
    if (!WriteFile(pipe, kReceived.data(), static_cast<DWORD>(kReceived.size()), &written,
                   &overlapped) &&
        GetLastError() == ERROR_IO_PENDING)
        finish_overlapped(pipe, overlapped, stop, written, kExchangeTimeoutMs);
    FlushFileBuffers(pipe);
}

}  // namespace

struct InstanceLock::Impl {
    HANDLE mutex = nullptr;
    HANDLE pipe = INVALID_HANDLE_VALUE;  // the channel's one instance, made with the lock
    HANDLE stop = nullptr;               // a manual-reset event that ends the listening thread
    std::thread listener;

    ~Impl() {
        stop_thread();
        if (pipe != INVALID_HANDLE_VALUE) CloseHandle(pipe);
        close_handle(mutex);  // the mutex goes with its last handle, or with the process
    }
    void stop_thread() {
        if (listener.joinable()) {
            SetEvent(stop);
            listener.join();
        }
        close_handle(stop);
    }
};

InstanceLock::InstanceLock(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
InstanceLock::InstanceLock(InstanceLock&&) noexcept = default;
InstanceLock& InstanceLock::operator=(InstanceLock&&) noexcept = default;
InstanceLock::~InstanceLock() = default;

void InstanceLock::stop_listening() {
    if (impl_) impl_->stop_thread();
}

void InstanceLock::listen(std::function<void(InstanceRequest)> on_request) {
    if (!impl_ || impl_->pipe == INVALID_HANDLE_VALUE || impl_->listener.joinable()) return;
    impl_->stop = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    if (!impl_->stop) return;
    impl_->listener =
        std::thread([pipe = impl_->pipe, stop = impl_->stop, on_request = std::move(on_request)] {
            const HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
            if (!event) return;
            // One instance, taken by one later start at a time; the others wait for it.
            while (WaitForSingleObject(stop, 0) != WAIT_OBJECT_0) {
                OVERLAPPED overlapped{};
                overlapped.hEvent = event;
                ResetEvent(event);
                bool connected = ConnectNamedPipe(pipe, &overlapped) != 0;
                if (!connected) {
                    const DWORD error = GetLastError();
                    DWORD unused = 0;
                    connected = error == ERROR_PIPE_CONNECTED ||
                                (error == ERROR_IO_PENDING &&
                                 finish_overlapped(pipe, overlapped, stop, unused, INFINITE));
                    if (!connected && error != ERROR_IO_PENDING && error != ERROR_NO_DATA) break;
                }
                std::optional<InstanceRequest> request;
                if (connected) {
                    if (const auto bytes = read_request(pipe, stop, event))
                        request = decode_instance_request(*bytes);
                    if (request) write_answer(pipe, stop, event);
                }
                DisconnectNamedPipe(pipe);
                if (request) on_request(std::move(*request));
            }
            CloseHandle(event);
        });
}

std::expected<std::optional<InstanceLock>, std::string> claim_program_folder(
    const std::filesystem::path& folder) {
    auto impl = std::make_unique<InstanceLock::Impl>();
    // A named mutex, which the system drops when the process ends: a crash leaves no lock.
    impl->mutex = CreateMutexW(nullptr, FALSE, mutex_name(folder).c_str());
    if (!impl->mutex) return std::unexpected(last_os_error_text());
    if (GetLastError() == ERROR_ALREADY_EXISTS) return std::optional<InstanceLock>();
    // Made while the lock is held, before anything else: a later start finds it at once.
    // Only this user's processes on this machine may write to it (the default rights).
    impl->pipe = CreateNamedPipeW(
        pipe_name(folder).c_str(),
        PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | FILE_FLAG_FIRST_PIPE_INSTANCE,
        PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS, 1, 4096,
        65536, 0, nullptr);
    return std::optional<InstanceLock>(InstanceLock(std::move(impl)));
}

std::expected<void, std::string> send_to_running_instance(const std::filesystem::path& folder,
                                                          const InstanceRequest& request) {
    const std::wstring name = pipe_name(folder);
    HANDLE pipe = INVALID_HANDLE_VALUE;
    for (int attempt = 0; attempt < 3 && pipe == INVALID_HANDLE_VALUE; ++attempt) {
        pipe = CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                           FILE_FLAG_OVERLAPPED, nullptr);
        if (pipe == INVALID_HANDLE_VALUE && (GetLastError() != ERROR_PIPE_BUSY ||
                                             !WaitNamedPipeW(name.c_str(), kExchangeTimeoutMs)))
            break;
    }
    if (pipe == INVALID_HANDLE_VALUE) return std::unexpected(last_os_error_text());
    // The start the user just made may take the foreground: it passes that right on.
    ULONG server = 0;
    if (GetNamedPipeServerProcessId(pipe, &server)) AllowSetForegroundWindow(server);
    // Each step within the exchange's time: a holder that does not answer (stuck, or not
    // listening yet) does not hold this start.
    HANDLE never = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const auto step = [&](bool write, char* data, DWORD size, DWORD& done) {
        OVERLAPPED overlapped{};
        overlapped.hEvent = event;
        ResetEvent(event);
        const BOOL finished = write ? WriteFile(pipe, data, size, &done, &overlapped)
                                    : ReadFile(pipe, data, size, &done, &overlapped);
        if (finished) return true;
        if (GetLastError() != ERROR_IO_PENDING) return false;
        if (finish_overlapped(pipe, overlapped, never, done, kExchangeTimeoutMs)) return true;
        if (GetLastError() == ERROR_OPERATION_ABORTED) SetLastError(WAIT_TIMEOUT);  // cancelled
        return false;
    };
    std::string bytes = encode_instance_request(request);
    std::expected<void, std::string> sent;
    DWORD written = 0;
    char answer[8] = {};
    DWORD got = 0;
    if (!never || !event) {
        sent = std::unexpected(last_os_error_text());
    } else if (!step(true, bytes.data(), static_cast<DWORD>(bytes.size()), written) ||
               written != bytes.size()) {
        sent = std::unexpected(last_os_error_text());
    } else if (!step(false, answer, sizeof answer, got)) {
        sent = std::unexpected(last_os_error_text());
    } else if (std::string_view(answer, got) != kReceived) {
        sent = std::unexpected(std::string("no answer"));
    }
    close_handle(never);
    close_handle(event);
    CloseHandle(pipe);
    return sent;
}

}  // namespace korvane
