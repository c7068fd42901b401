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

// The read ends of a child's two output pipes, stdout and stderr, read as one: each read gives
// bytes of one of them, as they arrive, so that neither waits on the other and neither fills.
// Closed when dropped.
class OutputPipes {
  public:
    struct Shared;  // the platform's state, shared with the child (Linux: the stop)

    static constexpr int kStdout = 0;
    static constexpr int kStderr = 1;
    // What a read gave: size bytes of pipe (kStdout or kStderr); size 0 once both have ended.
    struct Chunk {
        int pipe = kStdout;
        std::size_t size = 0;
    };

    OutputPipes(OutputPipes&& other) noexcept;
    OutputPipes& operator=(OutputPipes&& other) noexcept;
    OutputPipes(const OutputPipes&) = delete;
    OutputPipes& operator=(const OutputPipes&) = delete;
    ~OutputPipes();

    // Blocks until some bytes arrive on either pipe; size 0 once both have reached the end of
    // data or a read error, and once reading has been stopped and what was already in the
    // pipes has been read.
    Chunk read(std::span<char> buffer);

  private:
    friend class ChildProcess;
    explicit OutputPipes(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
    std::shared_ptr<Shared> shared_;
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
    // the child's environment carries a mark made afresh for this tree, which what it starts
    // inherits, and a watchdog process apart from the tree ends whatever carries it once this
    // program has died (kill -9 included) or the ChildProcess has gone; and the child's PATH
    // starts with the program's folder (absolute, and in a form without ':') so that it finds
    // the tools beside it, as the Windows loader does by itself. The child runs in
    // working_directory, or in ours when that is empty.
    // Error: the OS text.
    static std::expected<ChildProcess, std::string> start(
        const std::filesystem::path& program, std::span<const std::string> args,
        const std::filesystem::path& working_directory = {});

    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess& operator=(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess();

    // Hands the read ends of the output pipes over; empty once taken.
    std::optional<OutputPipes> take_output();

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
