// Child processes with piped output, kept in a group that also holds what they start, and
// ended as a whole tree on request.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace korvane {

// How a child ended: "exit code: N" on every platform, "signal: N (SIGNAME)" on Linux.
struct ExitStatus {
    bool success = false;  // exit code 0
    std::string text;
};

// The read end of a child's output pipe; closed when dropped.
class PipeReader {
  public:
    PipeReader(PipeReader&& other) noexcept;
    PipeReader& operator=(PipeReader&& other) noexcept;
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    ~PipeReader();

    // Blocks until some bytes arrive; 0 at the end of data and on a read error.
    std::size_t read(std::span<char> buffer);

  private:
    friend class ChildProcess;
    explicit PipeReader(std::intptr_t handle) : handle_(handle) {}
    std::intptr_t handle_;  // fd on Linux, HANDLE on Windows; -1 once closed
};

// A running child. Dropping it closes every handle but ends nothing.
class ChildProcess {
  public:
    // Starts program with args (argv[1..]) without a shell: stdout and stderr on new pipes,
    // stdin inherited, no console window on Windows. The child and what it starts share a
    // group (a job object on Windows, a new process group on Linux). On Linux the child's
    // PATH starts with the program's folder so that it finds the tools beside it, as the
    // Windows loader does by itself. Error: the OS text.
    static std::expected<ChildProcess, std::string> start(const std::filesystem::path& program,
                                                          std::span<const std::string> args);

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Hand the pipe read ends over; empty once taken.
    std::optional<PipeReader> take_stdout();
    std::optional<PipeReader> take_stderr();

    std::uint32_t id() const;

    // Without waiting: the status once the child has ended, nothing while it runs.
    std::expected<std::optional<ExitStatus>, std::string> try_wait();
    // Blocks until the child has ended.
    std::expected<ExitStatus, std::string> wait();

    // Forced ends, each best effort and exit code 1 where the OS takes one. end_group kills the
    // job or process group, end_process the child alone, end_tree the child and every
    // descendant, also those that left the group (Windows: taskkill /T /F, waited for).
    void end_group();
    void end_process();
    void end_tree();

    struct Native;  // the platform's handles and ids

  private:
    explicit ChildProcess(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

}  // namespace korvane
