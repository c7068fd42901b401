/*
 * Finds the version of each installed tool by running it, and remembers the answer under the
 * file's stamp. installed_tools walks the folder and uses a record while its stamp matches;
 * otherwise it calls the context's ask_version, by default ask_tool_version, which runs the file
 * and has version_of_answer pick the version from the output.
 */
#include "tools/tool_versions.h"

#include <array>
#include <chrono>
#include <thread>

#include "common/text.h"
#include "platform/process.h"
#include "tools/locations.h"

namespace korvane {

namespace {

using Clock = std::chrono::steady_clock;

// A tool that has not answered by then is taken for one that does not run.
constexpr std::chrono::seconds kVersionDeadline{30};
// All of an answer that is looked at: the first line is what counts.
constexpr std::size_t kMaxAnswerBytes = 64 << 10;
// A longer version is cut here; a cut through a UTF-8 character leaves invalid text, and
// version_of_answer then returns nothing.
constexpr std::size_t kMaxVersionBytes = 80;

std::string_view first_word(std::string_view text) {
    const auto end = text.find_first_of(" \t");
    return text.substr(0, end);
}

}  // namespace

std::string version_of_answer(Tool tool, std::string_view answer) {
    // The first line that says anything.
    std::string_view line;
    // The empty piece between "\r" and "\n" is skipped like any blank line.
    while (!answer.empty()) {
        const auto end = answer.find_first_of("\r\n");
        line = trim(answer.substr(0, end));
        if (!line.empty()) break;
        answer = end == std::string_view::npos ? std::string_view() : answer.substr(end + 1);
    }
    if (line.empty()) return {};
    const std::string name(tool_name(tool));
    // The longer prefix goes first, or "ffmpeg version 7.1" would yield the word "version"; 9 is
    // the length of " version ". A line with neither prefix, such as "2026.08.19", is taken whole.
    if (line.starts_with(name + " version "))
        line = first_word(line.substr(name.size() + 9));
    else if (line.starts_with(name + " "))
        line = first_word(line.substr(name.size() + 1));
    if (line.size() > kMaxVersionBytes) line = line.substr(0, kMaxVersionBytes);
    std::string version(line);
    return is_valid_utf8(version) ? version : std::string();
}

std::expected<std::string, std::string> ask_tool_version(const std::filesystem::path& file,
                                                         Tool tool) {
    const std::array<std::string, 1> args{
        tool == Tool::Ffmpeg || tool == Tool::Ffprobe ? "-version" : "--version"};
    auto child = ChildProcess::start(file, args);
    if (!child) return std::unexpected(child.error());
    auto output = child->take_output();
    if (!output) return std::unexpected(std::string("no output"));
    std::string answer;
    // Read beside the wait, so that a tool that never ends cannot keep the reader waiting.
    std::jthread reader([&answer, pipes = std::move(*output)]() mutable {
        char buffer[4096];
        for (;;) {
            const auto chunk = pipes.read(buffer);
            if (chunk.size == 0) break;
            // Output past the limit or on the other pipe is still read and dropped, since a full
            // pipe would block the tool. The limit is tested before the append, so answer can pass
            // it by less than one buffer.
            if (chunk.pipe == OutputPipes::kStdout && answer.size() < kMaxAnswerBytes)
                answer.append(buffer, chunk.size);
        }
    });
    const auto deadline = Clock::now() + kVersionDeadline;
    std::optional<ExitStatus> status;
    while (!status) {
        auto ended = child->try_wait();
        // A failed wait leaves status empty and so ends in the same error as a passed deadline.
        if (!ended) break;
        status = *ended;
        if (status || Clock::now() > deadline) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    child->end_tree();
    // Reading is stopped before the join so that the join does not wait on a pipe still held open.
    // The answer may be read only after the join, as the reader appends to it without a lock.
    child->stop_reading();
    reader.join();
    if (!status) return std::unexpected(std::string("no answer within 30 s"));
    if (!status->success) return std::unexpected(status->text);
    std::string version = version_of_answer(tool, answer);
    if (version.empty()) return std::unexpected(std::string("no version in its answer"));
    return version;
}

// Gives a record even when the file cannot be read: the stamp is then zero or the hash empty.
ToolRecord record_of(const std::filesystem::path& file, std::string version,
                     std::string release_sha256, std::string channel) {
    ToolRecord record;
    record.stamp = recorded_stamp(file).value_or(RecordedStamp{});
    record.version = std::move(version);
    record.release_sha256 = std::move(release_sha256);
    record.file_sha256 = file_sha256(file).value_or("");
    record.channel = std::move(channel);
    return record;
}

std::vector<InstalledTool> installed_tools(const ToolContext& context, ToolRecords& records) {
    std::vector<InstalledTool> tools;
    if (!context.directory) return tools;
    for (const Tool tool : {Tool::YtDlp, Tool::Deno, Tool::Ffmpeg, Tool::Ffprobe}) {
        InstalledTool& shown = tools.emplace_back();
        shown.tool = tool;
        const std::string name = tool_file_name(tool);
        for (const bool previous : {false, true}) {
            // The key is also the path below the tool folder, written with "/" on every platform.
            const std::string key = previous ? std::string(kPreviousFolder) + "/" + name : name;
            const std::filesystem::path file = *context.directory / key;
            const auto stamp = recorded_stamp(file);
            // A missing file's record stays in records untouched.
            if (!stamp) continue;
            auto kept = records.find(key);
            if (kept == records.end() || kept->second.stamp != *stamp ||
                kept->second.version.empty()) {
                // A file korvane did not put there, one changed since, or one that gave no
                // version yet: asked afresh. What is known of its release stays while it is
                // the same file.
                ToolRecord fresh;
                // With another stamp fresh stays empty: the old hashes and channel described a
                // different file.
                if (kept != records.end() && kept->second.stamp == *stamp) fresh = kept->second;
                fresh.stamp = *stamp;
                // Without an answer the version is stored empty, so the next call asks again.
                if (auto answer = context.ask_version(file, tool)) fresh.version = *answer;
                kept = records.insert_or_assign(key, std::move(fresh)).first;
            }
            if (previous) {
                shown.has_previous = true;
                shown.previous_version = kept->second.version;
                continue;
            }
            shown.present = true;
            shown.version = kept->second.version;
            shown.channel = kept->second.channel;
            if (shown.version.empty()) shown.failure = "no version";
        }
    }
    return tools;
}

}  // namespace korvane
