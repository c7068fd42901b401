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
    struct Stop;  // what ChildProcess::stop_reading signals, shared with the child's readers

    PipeReader(PipeReader&& other) noexcept;
    PipeReader& operator=(PipeReader&& other) noexcept;
    PipeReader(const PipeReader&) = delete;
    PipeReader& operator=(const PipeReader&) = delete;
    ~PipeReader();

    // Blocks until some bytes arrive; 0 at the end of data, on a read error, and once reading
    // has been stopped and what was already in the pipe has been read.
    std::size_t read(std::span<char> buffer);

  private:
    friend class ChildProcess;
    PipeReader(std::intptr_t handle, std::shared_ptr<Stop> stop)
        : handle_(handle), stop_(std::move(stop)) {}
    std::intptr_t handle_;        // fd on Linux, HANDLE on Windows; -1 once closed
    std::shared_ptr<Stop> stop_;  // empty where nothing can outlive the tree's end (Windows)
    bool stopped_ = false;
    // What is still read once stopped, should a writer that could not be ended keep writing.
    std::size_t left_after_stop_ = std::size_t{1} << 20;
};

// A running child. Dropping it closes every handle; on Windows that also ends whatever is
// still in its job, so nothing it started outlives its owner (nor the program).
class ChildProcess {
  public:
    // Starts program with args (argv[1..]) without a shell: stdout and stderr on new pipes,
    // stdin inherited, no console window on Windows. What the child starts cannot leave it:
    // on Windows a job object that is not left and ends everything when closed; on Linux a new
    // process group whose leader is a child subreaper, so that orphans of the tree stay its
    // descendants. On Linux the child's PATH starts with the program's folder (absolute, and
    // in a form without ':') so that it finds the tools beside it, as the Windows loader does
    // by itself. Error: the OS text.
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
    // descendant, also those that left the group (Windows: taskkill /T /F, waited for), and on
    // Linux, also once the child itself has ended, every process still in its group or still
    // holding one of its output pipes, with their descendants.
    void end_group();
    void end_process();
    void end_tree();

    // Makes reads of the pipes taken from this child stop waiting: what is already in a pipe
    // is still read, then read() gives 0. For after end_tree, so that a writer that could not
    // be ended never keeps a reader waiting. (Windows: nothing to do; no process can leave the
    // job, so ending it has closed every writer.)
    void stop_reading();

    struct Native;  // the platform's handles and ids

  private:
    explicit ChildProcess(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

}  // namespace korvane
