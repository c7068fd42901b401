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

// The read end of one of a child's output pipes; closed when dropped.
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
    // Starts program with args (argv[1..]) without a shell: stdout and stderr each on a new pipe
    // of its own, so that what one stream says can never pass for the other; stdin inherited,
    // no console window on Windows. What the child starts cannot leave it: on Windows a job
    // object that is not left and ends everything when closed (also when this program dies);
    // on Linux a new process group whose leader is a child subreaper, so that orphans of the
    // tree stay its descendants, and that is killed when the thread that started it ends (this
    // program killed included: the caller starts it from a thread that outlives it). On Linux
    // the child's PATH starts with the program's folder (absolute, and in a form without ':')
    // so that it finds the tools beside it, as the Windows loader does by itself, and its
    // environment carries a mark made afresh for this tree, which what it starts
    // inherits. The child runs in working_directory, or in ours when that is empty.
    // Error: the OS text.
    static std::expected<ChildProcess, std::string> start(
        const std::filesystem::path& program, std::span<const std::string> args,
        const std::filesystem::path& working_directory = {});

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Hand the read end of the stdout / stderr pipe over; empty once taken.
    std::optional<PipeReader> take_stdout();
    std::optional<PipeReader> take_stderr();

    // Without waiting: the status once the child has ended, nothing while it runs.
    std::expected<std::optional<ExitStatus>, std::string> try_wait();
    // Blocks until the child has ended.
    std::expected<ExitStatus, std::string> wait();

    // Forced ends, each best effort and exit code 1 where the OS takes one. end_group kills the
    // job or process group, end_process the child alone, end_tree the child and every
    // descendant, also those that left the group (Windows: taskkill /T /F, waited for), and on
    // Linux, also once the child itself has ended, every process still in its group, still
    // holding one of its output pipes or carrying its tree's mark, with their descendants. On Linux
    // the first of them stops the whole tree before anything is killed (so that no process slips
    // away while its parent dies); end_tree kills all of it, and a process stopped so is never left
    // stopped, also when the ChildProcess is dropped without end_tree. Bounded in time whatever the
    // tree's state: a process stuck in uninterruptible sleep is killed and waited for a moment
    // only.
    void end_group();
    void end_process();
    void end_tree();

    // Makes reads of the pipes taken from this child stop waiting: what is already in the pipe
    // is still read, then read() gives 0. For after end_tree, so that a writer that could not
    // be ended never keeps a reader waiting. (Windows: nothing to do; no process can leave the
    // job, so ending it has closed every writer.)
    void stop_reading();

    struct Native;  // the platform's handles and ids

  private:
    explicit ChildProcess(std::unique_ptr<Native> native);
    std::unique_ptr<Native> native_;
};

// Of a script that could not be started, the program its first line ("#!") runs it with, when
// that program is not there: what the user has to install. "#!/usr/bin/env python3" looks for
// python3 where the child would, the script's folder first, then PATH. Nothing when the
// interpreter is there or the file is no script, and always nothing on Windows, which does
// not run scripts so.
std::optional<std::string> missing_interpreter(const std::filesystem::path& script);

}  // namespace korvane
