/*
 * Holds the platform-independent half of atomic replacement: handing over and destroying a writer,
 * sweeping up leftovers, and the one-call write. A temporary file belongs to the writer that holds
 * its handle and goes away if that writer is destroyed before it commits. The sweep picks
 * candidates by the form of their name, so the parser here and the name built in create must
 * change together.
 */
#include "platform/file_replace.h"

#include <charconv>
#include <optional>
#include <system_error>
#include <utility>

#include "common/paths.h"

namespace korvane {

// Leaves -1 in the moved-from writer, so that its destructor does not close and delete the file
// the new writer now owns.
AtomicFileWriter::AtomicFileWriter(AtomicFileWriter&& other) noexcept
    : target_(std::move(other.target_)),
      temporary_(std::move(other.temporary_)),
      handle_(std::exchange(other.handle_, -1)) {}

AtomicFileWriter::~AtomicFileWriter() {
    discard();
}

namespace {

// The id of the process that made the file called name, when name has the form that
// AtomicFileWriter::create gives its temporary files: ".<target>.tmp-<pid>-<n>".
std::optional<std::uint64_t> temporary_owner(std::string_view name, std::string_view target) {
    // For target "a.json", ".a.json.tmp-812-3" gives 812, while ".a.json.tmp-812" and
    // ".a.json.tmp-812-x" give nullopt.
    if (!name.starts_with('.')) return std::nullopt;
    name.remove_prefix(1);
    if (!name.starts_with(target)) return std::nullopt;
    name.remove_prefix(target.size());
    if (!name.starts_with(".tmp-")) return std::nullopt;
    name.remove_prefix(5);
    std::uint64_t id = 0;
    const auto [id_end, id_error] = std::from_chars(name.data(), name.data() + name.size(), id);
    if (id_error != std::errc() || id_end == name.data() + name.size() || *id_end != '-')
        return std::nullopt;
    const std::string_view counter(id_end + 1, name.data() + name.size());
    if (counter.empty() || counter.find_first_not_of("0123456789") != std::string_view::npos)
        return std::nullopt;
    return id;
}

}  // namespace

void remove_stale_temporaries(const std::filesystem::path& folder,
                              std::span<const std::string> file_names) {
    std::error_code error;
    std::filesystem::directory_iterator it(folder, error);
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error)) {
        const std::string name = path_to_utf8(it->path().filename());
        for (const std::string& target : file_names) {
            const auto owner = temporary_owner(name, target);
            // A file whose owner may still run is kept, since that process could be about to
            // rename it.
            if (!owner || process_may_be_running(*owner)) continue;
            std::error_code ignored;
            // Only files: a folder of that name is not ours.
            if (it->symlink_status(ignored).type() == std::filesystem::file_type::regular)
                std::filesystem::remove(it->path(), ignored);
            break;
        }
    }
}

std::expected<void, std::string> write_file_atomically(const std::filesystem::path& target,
                                                       std::string_view contents, bool executable) {
    auto writer = AtomicFileWriter::create(target, executable);
    if (!writer) return std::unexpected(writer.error());
    // Returning early destroys the writer, which removes the partly written file and leaves the
    // target as it was.
    if (auto written = writer->write(contents); !written) return written;
    return writer->commit();
}

}  // namespace korvane
