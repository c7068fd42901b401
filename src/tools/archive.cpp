/*
 * Pulls tool executables out of an archive held in memory and puts each in place through a
 * temporary file. Both entry points open the archive, create the destination folder, then walk the
 * members forward in a single pass. A member whose name matches goes to write_member, which checks
 * its kind and size and streams its blocks into an AtomicFileWriter. A target changes only at
 * commit, so an error before that point leaves the previous file alone. The caller's bytes must
 * outlive the Reader, which works on them in place.
 */
#include "tools/archive.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <system_error>

#include "common/text.h"
#include "platform/archive_library.h"
#include "platform/file_replace.h"
#include "platform/os_error.h"
#include "platform/tool_assets.h"

namespace korvane {

namespace {

// Carries the library pointer because read_free is reached through the ArchiveLibrary object.
// unique_ptr skips the deleter for a null handle, so a failed read_new never reaches read_free.
struct ArchiveDeleter {
    const ArchiveLibrary* lib;
    void operator()(archive* a) const { lib->read_free(a); }
};

// An open archive with the library that reads it.
struct Reader {
    const ArchiveLibrary& lib;
    std::unique_ptr<archive, ArchiveDeleter> handle;
    archive* get() const { return handle.get(); }
};

// The library may have no message, as null or as an empty string; both give the fallback, and null
// never reaches std::string.
std::string reader_text(const Reader& reader, std::string_view fallback) {
    const char* text = reader.lib.error_string(reader.get());
    return text && *text ? text : std::string(fallback);
}

std::expected<Reader, std::string> open_archive(std::string_view bytes) {
    auto lib = archive_library();
    if (!lib) return std::unexpected(lib.error());
    // The handle is owned from the moment it exists, so each return below frees it.
    Reader reader{**lib, {(*lib)->read_new(), ArchiveDeleter{*lib}}};
    if (!reader.get()) return std::unexpected(std::string("invalid Zip archive: out of memory"));
    archive* a = reader.get();
    // Only what is registered here is recognised: ZIP, and tar either plain or inside xz.
    // libarchive picks the format from the data, so the error texts say Zip for a tar as well.
    reader.lib.read_support_format_zip(a);
    reader.lib.read_support_format_tar(a);
    reader.lib.read_support_filter_xz(a);
    // The body is read in place: libarchive gets a view of it, not a copy.
    if (reader.lib.read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK)
        return std::unexpected("invalid Zip archive: " +
                               reader_text(reader, "Could not open archive"));
    return reader;
}

// The next member; nullptr at the end; an error text when the archive is damaged.
std::expected<archive_entry*, std::string> next_member(const Reader& reader) {
    // The entry belongs to the archive handle and is reused: the pointer, and any name taken from
    // it, holds only until the next call.
    archive_entry* entry = nullptr;
    const int status = reader.lib.read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) return nullptr;
    // libarchive's error codes are negative and grow worse downwards, so this catches failed and
    // fatal results while a mere warning still yields the member.
    if (status < ARCHIVE_WARN)
        return std::unexpected("invalid Zip archive: " + reader_text(reader, "Invalid zip header"));
    return entry;
}

// The plain name is null when it cannot be expressed in the current locale; the UTF-8 form is
// tried next, and an empty name, which matches no tool, is the last resort. The view points into
// the entry.
std::string_view stored_name(const ArchiveLibrary& lib, archive_entry* entry) {
    const char* name = lib.entry_pathname(entry);
    if (!name) name = lib.entry_pathname_utf8(entry);
    return name ? name : "";
}

// The start of a message about one entry; its name shown as text whatever its bytes.
std::string entry_text(const ArchiveLibrary& lib, archive_entry* entry) {
    std::string text = "Archive entry \"";
    append_bytes_as_text(text, stored_name(lib, entry));
    text += '"';
    return text;
}

// Why an entry that carries a tool's name cannot be that tool, or nothing when it can.
std::optional<std::string> not_a_tool(const ArchiveLibrary& lib, archive_entry* entry) {
    // Hard links are asked about first because libarchive keeps them apart from the file type:
    // judged by type alone, one could pass as a regular file.
    std::string_view kind;
    if (lib.entry_hardlink(entry))
        kind = "a hard link";
    else if (lib.entry_filetype(entry) == AE_IFDIR)
        kind = "a directory";
    else if (lib.entry_filetype(entry) == AE_IFLNK)
        kind = "a symbolic link";
    else if (lib.entry_filetype(entry) != AE_IFREG)
        kind = "a special file";
    else
        return std::nullopt;
    return entry_text(lib, entry) + " is " + std::string(kind) + ", not a regular file";
}

// Uses the largest unit that divides the number exactly, so nothing is rounded: 1073741824 gives
// "1 GiB", 1610612736 gives "1536 MiB" and 1000 gives "1000 bytes".
std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20, kGiB = std::uint64_t{1} << 30;
    if (bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Names the limit, not the member's size, which may be unknown or untrue.
std::string too_large(const ArchiveLibrary& lib, archive_entry* entry, std::uint64_t max_bytes) {
    return entry_text(lib, entry) + " is larger than " + size_text(max_bytes) +
           ", more than any tool holds";
}

// Streams the current member into a new temporary file beside target. Data blocks go to their
// own offsets, so the holes of a sparse member cost nothing; nothing past max_bytes is written.
std::expected<AtomicFileWriter, std::string> write_member(const Reader& reader,
                                                          archive_entry* entry,
                                                          const std::filesystem::path& target,
                                                          std::uint64_t max_bytes) {
    const ArchiveLibrary& lib = reader.lib;
    if (auto refused = not_a_tool(lib, entry)) return std::unexpected(std::move(*refused));
    // An archive may leave the size out; declared is then 0 and only the check on each block
    // limits the member. A negative size turns into a huge unsigned number and is refused against
    // the default limit. Both this and the kind check run before a temporary file is created.
    const bool sized = lib.entry_size_is_set(entry);
    const std::uint64_t declared = sized ? static_cast<std::uint64_t>(lib.entry_size(entry)) : 0;
    if (declared > max_bytes) return std::unexpected(too_large(lib, entry, max_bytes));
    auto writer = AtomicFileWriter::create(target, true);
    if (!writer) return std::unexpected(writer.error());
    std::uint64_t end = 0;
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = lib.read_data_block(reader.get(), &block, &size, &offset);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN)
            return std::unexpected(reader_text(reader, "Could not read archive member"));
        // The declared size may lie: the data itself is held to the limit too.
        if (offset < 0 || static_cast<std::uint64_t>(offset) > max_bytes ||
            size > max_bytes - static_cast<std::uint64_t>(offset))
            return std::unexpected(too_large(lib, entry, max_bytes));
        // The test above subtracts the offset from the limit instead of adding the size to it, so
        // nothing can wrap. With a limit of 100 and an offset of 90, a size of 10 passes and 11 is
        // refused. From here on at + size is at most max_bytes.
        const auto at = static_cast<std::uint64_t>(offset);
        // An empty block carries no data and must not move end, or the hole it marks would be
        // taken as written.
        if (size == 0) continue;
        if (auto ok = writer->write_at(at, {static_cast<const char*>(block), size}); !ok)
            return std::unexpected(ok.error());
        end = std::max(end, at + size);
    }
    // With 4096 bytes declared and the last data ending at 1000, the file is extended to 4096.
    // Without a declared size this never runs, and a file longer than declared is not cut.
    if (declared > end)  // a member that ends in a hole
        if (auto ok = writer->resize(declared); !ok) return std::unexpected(ok.error());
    return writer;
}

std::expected<void, std::string> create_folder(const std::filesystem::path& dir) {
    std::error_code error;
    // A target given as a bare file name has an empty parent, which create_directories would
    // report as an error. If exists itself fails it returns false, and the call below supplies the
    // error.
    if (dir.empty() || std::filesystem::exists(dir, error)) return {};
    std::filesystem::create_directories(dir, error);
    if (error) return std::unexpected(os_error_text(error));
    return {};
}

std::string_view without_trailing_separators(std::string_view name) {
    while (!name.empty() && (name.back() == '/' || name.back() == '\\'))
        name.remove_suffix(1);
    return name;
}

// The part after the last "/" or "\", trailing separators dropped.
std::string_view last_component(std::string_view name) {
    // "build/bin/ffmpeg" gives "ffmpeg", and a name without separators is returned whole.
    // "build/ffmpeg/" also gives "ffmpeg", so a folder with a tool's name still matches and is
    // then refused by not_a_tool.
    name = without_trailing_separators(name);
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

std::expected<void, std::string> extract_member(std::string_view bytes, std::string_view name,
                                                const std::filesystem::path& target,
                                                std::uint64_t max_bytes) {
    auto reader = open_archive(bytes);
    if (!reader) return std::unexpected(reader.error());
    // Comes after opening, so bytes that are no archive leave no new folder behind.
    if (auto made = create_folder(target.parent_path()); !made) return made;
    for (;;) {
        auto entry = next_member(*reader);
        if (!entry) return std::unexpected(entry.error());
        if (!*entry) return std::unexpected(std::string("specified file not found in archive"));
        // "deno/" is a folder carrying the tool's name: found, and refused below.
        if (without_trailing_separators(stored_name(reader->lib, *entry)) != name) continue;
        // The first match decides: its failure or its commit is the result, and later members are
        // not looked at. The whole stored path was compared, so "bin/deno" does not match "deno".
        auto writer = write_member(*reader, *entry, target, max_bytes);
        if (!writer) return std::unexpected(writer.error());
        return writer->commit();
    }
}

std::expected<std::pair<std::filesystem::path, std::filesystem::path>, std::string>
extract_ffmpeg_pair(std::string_view bytes, const std::filesystem::path& dir,
                    std::uint64_t max_bytes) {
    auto reader = open_archive(bytes);
    if (!reader) return std::unexpected(reader.error());
    if (auto made = create_folder(dir); !made) return std::unexpected(made.error());

    const std::string ffmpeg_name = tool_file_name("ffmpeg");
    const std::string ffprobe_name = tool_file_name("ffprobe");
    const std::filesystem::path ffmpeg = dir / ffmpeg_name;
    const std::filesystem::path ffprobe = dir / ffprobe_name;
    // Extracted but not yet in place; a later member of the same name replaces the earlier.
    std::optional<AtomicFileWriter> ffmpeg_file, ffprobe_file;
    // Stops as soon as both are held, so a repeated name replaces the earlier one only while the
    // other tool is still missing. In the order ffmpeg, ffmpeg, ffprobe the second ffmpeg wins; in
    // ffmpeg, ffprobe, ffmpeg the third member is never read.
    while (!ffmpeg_file || !ffprobe_file) {
        auto entry = next_member(*reader);
        if (!entry) return std::unexpected(entry.error());
        if (!*entry) break;
        const std::string_view component = last_component(stored_name(reader->lib, *entry));
        std::optional<AtomicFileWriter>* slot = component == ffmpeg_name    ? &ffmpeg_file
                                                : component == ffprobe_name ? &ffprobe_file
                                                                            : nullptr;
        if (!slot) continue;
        // A matching member that cannot be written ends the whole extraction, even if the same
        // name might come again later.
        auto writer =
            write_member(*reader, *entry, slot == &ffmpeg_file ? ffmpeg : ffprobe, max_bytes);
        if (!writer) return std::unexpected(writer.error());
        slot->reset();
        slot->emplace(std::move(*writer));
    }
    if (!ffmpeg_file || !ffprobe_file)
        return std::unexpected("Could not extract " + ffmpeg_name + " or " + ffprobe_name +
                               " from archive");
    // Committing waits until both temporary files are complete, so a missing or damaged second
    // tool cannot leave a new ffmpeg beside an old ffprobe.
    if (auto done = ffmpeg_file->commit(); !done) return std::unexpected(done.error());
    if (auto done = ffprobe_file->commit(); !done) return std::unexpected(done.error());
    return std::pair{ffmpeg, ffprobe};
}

}  // namespace korvane
