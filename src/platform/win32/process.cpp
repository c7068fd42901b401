#include "platform/process.h"

#include <windows.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "common/paths.h"
#include "platform/os_error.h"
#include "platform/process_text.h"
#include "platform/win32/wide_text.h"

namespace korvane {

namespace {

// A kernel handle, closed when dropped.
class Handle {
  public:
    explicit Handle(HANDLE handle = nullptr) noexcept : handle_(handle) {}
    Handle(Handle&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
    Handle& operator=(Handle&& other) noexcept {
        if (this != &other) {
            reset();
            handle_ = std::exchange(other.handle_, nullptr);
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }

    HANDLE get() const noexcept { return handle_; }
    HANDLE release() noexcept { return std::exchange(handle_, nullptr); }
    bool valid() const noexcept { return handle_ != nullptr && handle_ != INVALID_HANDLE_VALUE; }
    void reset() noexcept {
        if (valid()) ::CloseHandle(handle_);
        handle_ = nullptr;
    }

  private:
    HANDLE handle_;
};

struct Pipe {
    Handle read;
    Handle write;
};

// The write end is inheritable (the child gets it through the handle list below); the read
// end stays ours.
std::expected<Pipe, std::string> make_pipe() {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!::CreatePipe(&read, &write, &attributes, 0)) return std::unexpected(last_os_error_text());
    Pipe pipe{Handle(read), Handle(write)};
    if (!::SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0))
        return std::unexpected(last_os_error_text());
    return pipe;
}

// The list of handles a new process may inherit, so that it gets its standard handles and
// nothing else that happens to be inheritable at that moment.
class InheritList {
  public:
    explicit InheritList(std::vector<HANDLE> handles) : handles_(std::move(handles)) {}
    InheritList(const InheritList&) = delete;
    InheritList& operator=(const InheritList&) = delete;
    ~InheritList() {
        if (initialised_) ::DeleteProcThreadAttributeList(list());
    }

    std::expected<LPPROC_THREAD_ATTRIBUTE_LIST, std::string> build() {
        SIZE_T size = 0;
        ::InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
        storage_.resize(size);
        if (!::InitializeProcThreadAttributeList(list(), 1, 0, &size))
            return std::unexpected(last_os_error_text());
        initialised_ = true;
        if (!::UpdateProcThreadAttribute(list(), 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST,
                                         handles_.data(), handles_.size() * sizeof(HANDLE), nullptr,
                                         nullptr))
            return std::unexpected(last_os_error_text());
        return list();
    }

  private:
    LPPROC_THREAD_ATTRIBUTE_LIST list() {
        return reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage_.data());
    }
    std::vector<HANDLE> handles_;  // must outlive the list
    std::vector<unsigned char> storage_;
    bool initialised_ = false;
};

struct Started {
    Handle process;
    Handle thread;
    DWORD id = 0;
};

// Starts application (a full path: no search) with stdout and stderr on the given handles and
// our own stdin, inheriting those handles only.
std::expected<Started, std::string> create_process(const std::wstring& application,
                                                   std::wstring command_line, DWORD flags,
                                                   HANDLE out, HANDLE err,
                                                   const std::wstring& directory = {}) {
    // Our stdin is passed on as an inheritable duplicate; a GUI program usually has none.
    Handle input;
    const HANDLE own_input = ::GetStdHandle(STD_INPUT_HANDLE);
    if (own_input != nullptr && own_input != INVALID_HANDLE_VALUE) {
        HANDLE duplicate = nullptr;
        if (::DuplicateHandle(::GetCurrentProcess(), own_input, ::GetCurrentProcess(), &duplicate,
                              0, TRUE, DUPLICATE_SAME_ACCESS))
            input = Handle(duplicate);
    }
    std::vector<HANDLE> inherited{out};
    if (err != out) inherited.push_back(err);
    if (input.valid()) inherited.push_back(input.get());
    InheritList inherit(std::move(inherited));
    auto list = inherit.build();
    if (!list) return std::unexpected(list.error());

    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = input.get();
    startup.StartupInfo.hStdOutput = out;
    startup.StartupInfo.hStdError = err;
    startup.lpAttributeList = *list;

    PROCESS_INFORMATION info{};
    if (!::CreateProcessW(application.c_str(), command_line.data(), nullptr, nullptr, TRUE,
                          flags | EXTENDED_STARTUPINFO_PRESENT, nullptr,
                          directory.empty() ? nullptr : directory.c_str(), &startup.StartupInfo,
                          &info))
        return std::unexpected(last_os_error_text());
    return Started{Handle(info.hProcess), Handle(info.hThread), info.dwProcessId};
}

}  // namespace

// Anonymous pipes have no waits on two at once: a thread a pipe reads it into one queue, in
// the order the bytes arrive.
struct OutputPipes::Shared {
    static constexpr std::size_t kReadSize = std::size_t{1} << 16;
    // What the queue holds at most before the pipes' threads wait for the reader.
    static constexpr std::size_t kQueued = std::size_t{1} << 20;

    Handle pipes[2];  // until taken
    std::mutex mutex;
    std::condition_variable changed;
    struct Bytes {
        int pipe;
        std::string bytes;
    };
    std::deque<Bytes> queue;
    std::size_t queued = 0;    // bytes in queue
    std::size_t consumed = 0;  // of the front entry, handed out already
    int open = 2;              // pipes not yet at their end
    bool abandoned = false;    // no reader any more: what arrives is dropped

    // Reads one pipe to its end; its thread holds the state, so that dropping the reader
    // never waits for a writer.
    static void read_pipe(const std::shared_ptr<Shared>& self, int pipe, Handle handle) {
        std::string buffer(kReadSize, '\0');
        for (;;) {
            DWORD got = 0;
            // A broken pipe (every writer gone) is the end of data; other errors end it too.
            const bool read = ::ReadFile(handle.get(), buffer.data(),
                                         static_cast<DWORD>(buffer.size()), &got, nullptr);
            std::unique_lock lock(self->mutex);
            if (!read || got == 0) {
                --self->open;
                self->changed.notify_all();
                return;
            }
            if (self->abandoned) continue;
            self->changed.wait(lock, [&] { return self->abandoned || self->queued < kQueued; });
            if (self->abandoned) continue;
            self->queue.push_back({pipe, buffer.substr(0, got)});
            self->queued += got;
            self->changed.notify_all();
        }
    }
};

struct ChildProcess::Native {
    Handle process;
    Handle job;    // may be empty: then ending relies on TerminateProcess and taskkill
    DWORD id = 0;  // for taskkill
    Handle out;
    Handle err;
};

ChildProcess::ChildProcess(std::unique_ptr<Native> native) : native_(std::move(native)) {}
ChildProcess::ChildProcess(ChildProcess&& other) noexcept = default;
ChildProcess& ChildProcess::operator=(ChildProcess&& other) noexcept = default;
ChildProcess::~ChildProcess() = default;

std::expected<ChildProcess, std::string> ChildProcess::start(
    const std::filesystem::path& program, std::span<const std::string> args,
    const std::filesystem::path& working_directory) {
    // A pipe each, so that what one stream says can never pass for the other.
    auto out = make_pipe();
    if (!out) return std::unexpected(out.error());
    auto err = make_pipe();
    if (!err) return std::unexpected(err.error());

    // Kill-on-close: when our handle closes, also when the program exits or is killed, the
    // tree ends with it rather than running on unseen.
    Handle job(::CreateJobObjectW(nullptr, nullptr));
    if (job.valid()) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        ::SetInformationJobObject(job.get(), JobObjectExtendedLimitInformation, &limits,
                                  sizeof limits);
    }

    // Suspended until it is in the job: yt-dlp.exe unpacks itself and starts a second copy at
    // once, which would otherwise be outside the job.
    auto started = create_process(program.wstring(),
                                  to_wide(windows_command_line(path_to_utf8(program), args)),
                                  CREATE_NO_WINDOW | CREATE_SUSPENDED, out->write.get(),
                                  err->write.get(), working_directory.wstring());
    if (!started) return std::unexpected(started.error());
    if (job.valid()) ::AssignProcessToJobObject(job.get(), started->process.get());
    if (::ResumeThread(started->thread.get()) == static_cast<DWORD>(-1)) {
        const std::string error = last_os_error_text();
        ::TerminateProcess(started->process.get(), 1);
        return std::unexpected(error);
    }

    auto native = std::make_unique<Native>();
    native->process = std::move(started->process);
    native->job = std::move(job);
    native->id = started->id;
    native->out = std::move(out->read);
    native->err = std::move(err->read);
    return ChildProcess(std::move(native));
}

std::optional<OutputPipes> ChildProcess::take_output() {
    if (!native_->out.valid() || !native_->err.valid()) return std::nullopt;
    auto shared = std::make_shared<OutputPipes::Shared>();
    shared->pipes[OutputPipes::kStdout] = std::move(native_->out);
    shared->pipes[OutputPipes::kStderr] = std::move(native_->err);
    return OutputPipes(std::move(shared));
}

std::expected<std::optional<ExitStatus>, std::string> ChildProcess::try_wait() {
    const DWORD waited = ::WaitForSingleObject(native_->process.get(), 0);
    if (waited == WAIT_TIMEOUT) return std::optional<ExitStatus>{};
    if (waited != WAIT_OBJECT_0) return std::unexpected(last_os_error_text());
    DWORD code = 0;
    if (!::GetExitCodeProcess(native_->process.get(), &code))
        return std::unexpected(last_os_error_text());
    return ExitStatus{code == 0, windows_exit_code_text(code)};
}

std::expected<ExitStatus, std::string> ChildProcess::wait() {
    if (::WaitForSingleObject(native_->process.get(), INFINITE) != WAIT_OBJECT_0)
        return std::unexpected(last_os_error_text());
    DWORD code = 0;
    if (!::GetExitCodeProcess(native_->process.get(), &code))
        return std::unexpected(last_os_error_text());
    return ExitStatus{code == 0, windows_exit_code_text(code)};
}

void ChildProcess::end_group() {
    if (native_->job.valid()) ::TerminateJobObject(native_->job.get(), 1);
}

void ChildProcess::end_process() {
    ::TerminateProcess(native_->process.get(), 1);
}

void ChildProcess::end_tree() {
    // Once the child has ended, taskkill finds no tree by its id: what is left is in the job,
    // which end_group ends.
    if (::WaitForSingleObject(native_->process.get(), 0) == WAIT_OBJECT_0) return;
    // By full path: the executable's own folder, searched first by a PATH lookup, holds
    // downloaded programs.
    wchar_t system[MAX_PATH];
    const UINT length = ::GetSystemDirectoryW(system, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    const std::wstring taskkill = std::wstring(system, length) + L"\\taskkill.exe";
    std::wstring command_line =
        L"\"" + taskkill + L"\" /PID " + std::to_wstring(native_->id) + L" /T /F";

    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    Handle null_device(::CreateFileW(L"NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     &attributes, OPEN_EXISTING, 0, nullptr));
    if (!null_device.valid()) return;
    auto started =
        create_process(taskkill, std::move(command_line), 0, null_device.get(), null_device.get());
    if (started) ::WaitForSingleObject(started->process.get(), INFINITE);
}

// Nothing to do: no process can leave the job (breakaway is not allowed), so ending it has
// closed every writer of the pipe.
void ChildProcess::stop_reading() {}

OutputPipes::OutputPipes(OutputPipes&& other) noexcept = default;
OutputPipes& OutputPipes::operator=(OutputPipes&& other) noexcept = default;

OutputPipes::~OutputPipes() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    shared_->abandoned = true;
    shared_->queue.clear();
    shared_->changed.notify_all();
}

OutputPipes::Chunk OutputPipes::read(std::span<char> buffer) {
    if (!shared_) return {};
    Shared& s = *shared_;
    std::unique_lock lock(s.mutex);
    // The threads start at the first read, so that a reader never taken starts none.
    for (int pipe = 0; pipe < 2; ++pipe) {
        if (!s.pipes[pipe].valid()) continue;
        try {
            std::thread(Shared::read_pipe, shared_, pipe, std::move(s.pipes[pipe])).detach();
        } catch (...) {
            --s.open;  // the pipe closed: its writer sees it broken rather than full
        }
    }
    s.changed.wait(lock, [&] { return !s.queue.empty() || s.open == 0; });
    if (s.queue.empty()) return {};
    auto& front = s.queue.front();
    const std::size_t size = std::min(buffer.size(), front.bytes.size() - s.consumed);
    std::copy_n(front.bytes.data() + s.consumed, size, buffer.data());
    const Chunk chunk{front.pipe, size};
    s.consumed += size;
    if (s.consumed == front.bytes.size()) {
        s.queued -= front.bytes.size();
        s.queue.pop_front();
        s.consumed = 0;
        s.changed.notify_all();
    }
    return chunk;
}

std::optional<std::string> missing_interpreter(const std::filesystem::path&) {
    return std::nullopt;
}

}  // namespace korvane
