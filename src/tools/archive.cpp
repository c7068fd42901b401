#include "tools/archive.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <string>
#include <system_error>

#include "common/text.h"
#include "platform/archive_library.h"
#include "platform/file_replace.h"
#include "platform/os_error.h"
#include "tools/tool.h"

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
    std::string_view kind;  // how texts name the archive: "Zip", "tar.xz", "tar"
    // A compressed stream is skipped only by decompressing it: its members are read through,
    // block by block, so that a cancel is heard there too.
    bool read_to_skip;
    const std::function<bool()>& cancelled;

    archive* get() const { return handle.get(); }
    bool stop() const { return cancelled && cancelled(); }
    // The archive named by its kind, with the library's reason.
    Failure damaged(std::string_view fallback) const {
        const char* text = lib.error_string(get());
        return {FailureCode::ArchiveInvalid, std::string(kind),
                std::string(text && *text ? std::string_view(text) : fallback)};
    }
};

std::unexpected<Cancelled> stopped() {
    return std::unexpected(Cancelled{});
}

// What the bytes say they are. The releases ship ZIP and tar.xz; anything else is read as the
// ZIP most assets are, and named so when it is none.
std::string_view archive_kind(std::string_view bytes) {
    if (bytes.starts_with("\xFD"
                          "7zXZ"))
        return "tar.xz";
    if (bytes.size() >= 262 && bytes.substr(257, 5) == "ustar") return "tar";
    return "Zip";
}

std::expected<Reader, JobError> open_archive(std::string_view bytes,
                                             const std::function<bool()>& cancelled) {
    auto lib = archive_library();
    if (!lib) return std::unexpected(lib.error());
    const std::string_view kind = archive_kind(bytes);
    Reader reader{
        **lib, {(*lib)->read_new(), ArchiveDeleter{*lib}}, kind, kind == "tar.xz", cancelled};
    if (!reader.get())
        return std::unexpected(Failure{FailureCode::ArchiveOutOfMemory, std::string(kind)});
    archive* a = reader.get();
    reader.lib.read_support_format_zip(a);
    reader.lib.read_support_format_tar(a);
    reader.lib.read_support_filter_xz(a);
    // The body is read in place: libarchive gets a view of it, not a copy.
    if (reader.lib.read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK)
        return std::unexpected(reader.damaged("Could not open archive"));
    return reader;
}

// The next member; nullptr at the end.
Cancellable<archive_entry*> next_member(const Reader& reader) {
    if (reader.stop()) return stopped();
    archive_entry* entry = nullptr;
    const int status = reader.lib.read_next_header(reader.get(), &entry);
    if (status == ARCHIVE_EOF) return nullptr;
    if (status < ARCHIVE_WARN) return std::unexpected(reader.damaged("Invalid header"));
    return entry;
}

// Moves past the data of a member that is not wanted.
Cancellable<> skip_member(const Reader& reader) {
    if (!reader.read_to_skip) return {};  // the library jumps over it at the next header
    for (;;) {
        if (reader.stop()) return stopped();
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = reader.lib.read_data_block(reader.get(), &block, &size, &offset);
        if (status == ARCHIVE_EOF) return {};
        if (status < ARCHIVE_WARN)
            return std::unexpected(reader.damaged("Could not read archive member"));
    }
}

// The plain name is null when it cannot be expressed in the current locale; the UTF-8 form is
// tried next, and an empty name, which matches no tool, is the last resort. The view points into
// the entry.
std::string_view stored_name(const ArchiveLibrary& lib, archive_entry* entry) {
    const char* name = lib.entry_pathname(entry);
    if (!name) name = lib.entry_pathname_utf8(entry);
    return name ? name : "";
}

bool is_directory(const ArchiveLibrary& lib, archive_entry* entry) {
    return !lib.entry_hardlink(entry) && lib.entry_filetype(entry) == AE_IFDIR;
}

// An entry's name as text whatever its bytes, for the failures that name it.
std::string entry_name(const ArchiveLibrary& lib, archive_entry* entry) {
    std::string text;
    append_bytes_as_text(text, stored_name(lib, entry));
    return text;
}

// Why an entry that carries a tool's name cannot be that tool, or nothing when it can.
std::optional<Failure> not_a_tool(const ArchiveLibrary& lib, archive_entry* entry) {
    FailureCode code;
    if (lib.entry_hardlink(entry))
        code = FailureCode::EntryIsHardLink;
    else if (lib.entry_filetype(entry) == AE_IFDIR)
        code = FailureCode::EntryIsFolder;
    else if (lib.entry_filetype(entry) == AE_IFLNK)
        code = FailureCode::EntryIsSymbolicLink;
    else if (lib.entry_filetype(entry) != AE_IFREG)
        code = FailureCode::EntryIsSpecialFile;
    else
        return std::nullopt;
    return Failure{code, entry_name(lib, entry)};
}

// Uses the largest unit that divides the number exactly, so nothing is rounded: 1073741824 gives
// "1 GiB", 1610612736 gives "1536 MiB" and 1000 gives "1000 bytes".
std::string size_text(std::uint64_t bytes) {
    constexpr std::uint64_t kMiB = std::uint64_t{1} << 20, kGiB = std::uint64_t{1} << 30;
    if (bytes % kGiB == 0) return std::to_string(bytes / kGiB) + " GiB";
    if (bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

Failure too_large(const ArchiveLibrary& lib, archive_entry* entry, std::uint64_t max_bytes) {
    return {FailureCode::EntryTooLarge, entry_name(lib, entry), size_text(max_bytes)};
}

// Streams the current member into a new temporary file beside target. Data blocks go to their
// own offsets, so the holes of a sparse member cost nothing; nothing past max_bytes is written.
Cancellable<AtomicFileWriter> write_member(const Reader& reader, archive_entry* entry,
                                           const std::filesystem::path& target,
                                           std::uint64_t max_bytes) {
    const ArchiveLibrary& lib = reader.lib;
    if (auto refused = not_a_tool(lib, entry)) return std::unexpected(std::move(*refused));
    const bool sized = lib.entry_size_is_set(entry);
    const std::uint64_t declared = sized ? static_cast<std::uint64_t>(lib.entry_size(entry)) : 0;
    if (declared > max_bytes) return std::unexpected(too_large(lib, entry, max_bytes));
    auto writer = AtomicFileWriter::create(target, true);
    if (!writer) return std::unexpected(writer.error());
    std::uint64_t end = 0;
    for (;;) {
        if (reader.stop()) return stopped();  // the temporary file goes with the writer
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = lib.read_data_block(reader.get(), &block, &size, &offset);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN)
            return std::unexpected(reader.damaged("Could not read archive member"));
        // The declared size may lie: the data itself is held to the limit too.
        if (offset < 0 || static_cast<std::uint64_t>(offset) > max_bytes ||
            size > max_bytes - static_cast<std::uint64_t>(offset))
            return std::unexpected(too_large(lib, entry, max_bytes));
        const auto at = static_cast<std::uint64_t>(offset);
        if (size == 0) continue;
        if (auto ok = writer->write_at(at, {static_cast<const char*>(block), size}); !ok)
            return std::unexpected(ok.error());
        end = std::max(end, at + size);
    }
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

// One file the extraction looks for.
struct Wanted {
    std::filesystem::path target;
    std::optional<AtomicFileWriter> file;  // extracted, not yet in place
    std::optional<Failure> folder;         // why the first directory of its name is not it
};

// Takes the current member for wanted: a directory is remembered and passed over, anything
// else is written (a later member of the same name replaces an earlier one).
Cancellable<> take_member(const Reader& reader, archive_entry* entry, Wanted& wanted,
                          std::uint64_t max_bytes) {
    if (is_directory(reader.lib, entry)) {
        if (!wanted.folder) wanted.folder = not_a_tool(reader.lib, entry);
        return skip_member(reader);
    }
    auto writer = write_member(reader, entry, wanted.target, max_bytes);
    if (!writer) return std::unexpected(writer.error());
    wanted.file.reset();
    wanted.file.emplace(std::move(*writer));
    return {};
}

}  // namespace

Cancellable<> extract_member(std::string_view bytes, std::string_view name,
                             const std::filesystem::path& target, std::uint64_t max_bytes,
                             const std::function<bool()>& cancelled) {
    auto reader = open_archive(bytes, cancelled);
    if (!reader) return std::unexpected(reader.error());
    if (auto made = create_folder(target.parent_path()); !made)
        return std::unexpected(made.error());
    Wanted wanted{target, std::nullopt, std::nullopt};
    while (!wanted.file) {
        auto entry = next_member(*reader);
        if (!entry) return std::unexpected(entry.error());
        if (!*entry && wanted.folder) return std::unexpected(*wanted.folder);
        if (!*entry)
            return std::unexpected(Failure{FailureCode::MemberNotInArchive, std::string(name)});
        // "deno/" carries the tool's name: a folder, taken only when nothing else is.
        const bool named = without_trailing_separators(stored_name(reader->lib, *entry)) == name;
        auto taken = named ? take_member(*reader, *entry, wanted, max_bytes) : skip_member(*reader);
        if (!taken) return std::unexpected(taken.error());
    }
    if (reader->stop()) return stopped();
    return wanted.file->commit();
}

Cancellable<std::pair<std::filesystem::path, std::filesystem::path>> extract_ffmpeg_pair(
    std::string_view bytes, const std::filesystem::path& dir, std::uint64_t max_bytes,
    const std::function<bool()>& cancelled) {
    auto reader = open_archive(bytes, cancelled);
    if (!reader) return std::unexpected(reader.error());
    if (auto made = create_folder(dir); !made) return std::unexpected(made.error());

    const std::array names{tool_file_name(Tool::Ffmpeg), tool_file_name(Tool::Ffprobe)};
    std::array<Wanted, 2> pair{Wanted{dir / names[0], std::nullopt, std::nullopt},
                               Wanted{dir / names[1], std::nullopt, std::nullopt}};
    while (!pair[0].file || !pair[1].file) {
        auto entry = next_member(*reader);
        if (!entry) return std::unexpected(entry.error());
        if (!*entry) break;
        const std::string_view component = last_component(stored_name(reader->lib, *entry));
        const auto at = std::ranges::find(names, component);
        auto taken =
            at == names.end()
                ? skip_member(*reader)
                : take_member(*reader, *entry, pair[static_cast<std::size_t>(at - names.begin())],
                              max_bytes);
        if (!taken) return std::unexpected(taken.error());
    }
    for (const Wanted& wanted : pair)
        if (!wanted.file && wanted.folder) return std::unexpected(*wanted.folder);
    if (!pair[0].file || !pair[1].file)
        return std::unexpected(Failure{FailureCode::FfmpegNotInArchive, names[0], names[1]});
    if (reader->stop()) return stopped();
    for (Wanted& wanted : pair)
        if (auto done = wanted.file->commit(); !done) return std::unexpected(done.error());
    return std::pair{pair[0].target, pair[1].target};
}

}  // namespace korvane
