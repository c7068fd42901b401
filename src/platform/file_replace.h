// Files that replace their target only when complete: written to a temporary file in the
// target's folder, flushed, then renamed over the target.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace korvane {

class AtomicFileWriter {
  public:
    // Opens a temporary file beside target. executable: mode 0755 on Linux.
    static std::expected<AtomicFileWriter, std::string> create(const std::filesystem::path& target,
                                                               bool executable);
    AtomicFileWriter(AtomicFileWriter&& other) noexcept;
    AtomicFileWriter& operator=(AtomicFileWriter&&) = delete;
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    ~AtomicFileWriter();  // removes the temporary file unless committed

    std::expected<void, std::string> write(std::string_view bytes);
    // Writes bytes at offset; a gap before it stays a hole (or zeros where holes are unknown).
    std::expected<void, std::string> write_at(std::uint64_t offset, std::string_view bytes);
    // Sets the file's length: a file that ends in a hole still gets its full size.
    std::expected<void, std::string> resize(std::uint64_t size);
    // Flushes, closes and renames over the target.
    std::expected<void, std::string> commit();

    const std::filesystem::path& temporary_path() const { return temporary_; }

  private:
    AtomicFileWriter(std::filesystem::path target, std::filesystem::path temporary, intptr_t handle)
        : target_(std::move(target)), temporary_(std::move(temporary)), handle_(handle) {}
    void discard() noexcept;

    std::filesystem::path target_;
    std::filesystem::path temporary_;
    intptr_t handle_ = -1;  // fd on Linux, HANDLE on Windows; -1 once closed
};

// Removes from folder the temporary files that writers of the named files left behind when
// they were killed, except those of a process that still runs. Errors are ignored: a leftover
// is only clutter.
void remove_stale_temporaries(const std::filesystem::path& folder,
                              std::span<const std::string> file_names);

// Whether the process with this id may still run; true when that cannot be told.
bool process_may_be_running(std::uint64_t id);

// Moves the file from over to in one step: to is replaced whole or stays as it was. Nothing is
// copied, so a file of any size moves at once.
std::expected<void, std::string> replace_file(const std::filesystem::path& from,
                                              const std::filesystem::path& to);

// Replaces target with contents in one step.
std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view contents,
                                                       bool executable = false);

}  // namespace korvane
