#include "tools/archive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <optional>
#include <system_error>

#include "platform/file_replace.h"
#include "platform/os_error.h"
#include "platform/tool_assets.h"

namespace korvane {

namespace {

struct ArchiveDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
using Reader = std::unique_ptr<archive, ArchiveDeleter>;

std::string reader_text(archive* a, std::string_view fallback) {
    const char* text = archive_error_string(a);
    return text && *text ? text : std::string(fallback);
}

std::expected<Reader, std::string> open_archive(std::string_view bytes) {
    Reader reader(archive_read_new());
    if (!reader) return std::unexpected(std::string("invalid Zip archive: out of memory"));
    archive* a = reader.get();
    archive_read_support_format_zip(a);
    archive_read_support_format_tar(a);
    archive_read_support_filter_xz(a);
    // The body is read in place: libarchive gets a view of it, not a copy.
    if (archive_read_open_memory(a, bytes.data(), bytes.size()) != ARCHIVE_OK)
        return std::unexpected("invalid Zip archive: " + reader_text(a, "Could not open archive"));
    return reader;
}

// The next member's stored name; nullopt at the end; an error text when the archive is damaged.
std::expected<std::optional<std::string_view>, std::string> next_member(archive* a) {
    archive_entry* entry = nullptr;
    const int status = archive_read_next_header(a, &entry);
    if (status == ARCHIVE_EOF) return std::nullopt;
    if (status < ARCHIVE_WARN)
        return std::unexpected("invalid Zip archive: " + reader_text(a, "Invalid zip header"));
    const char* name = archive_entry_pathname(entry);
    if (!name) name = archive_entry_pathname_utf8(entry);
    return std::optional<std::string_view>(name ? name : "");
}

// Streams the current member into a new temporary file beside target.
std::expected<AtomicFileWriter, std::string> write_member(archive* a,
                                                          const std::filesystem::path& target) {
    auto writer = AtomicFileWriter::create(target, true);
    if (!writer) return std::unexpected(writer.error());
    la_int64_t written = 0;
    for (;;) {
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        const int status = archive_read_data_block(a, &block, &size, &offset);
        if (status == ARCHIVE_EOF) break;
        if (status < ARCHIVE_WARN)
            return std::unexpected(reader_text(a, "Could not read archive member"));
        for (; written < offset; ++written)  // a hole in a sparse member
            if (auto ok = writer->write(std::string_view("\0", 1)); !ok)
                return std::unexpected(ok.error());
        if (auto ok = writer->write({static_cast<const char*>(block), size}); !ok)
            return std::unexpected(ok.error());
        written += static_cast<la_int64_t>(size);
    }
    return writer;
}

std::expected<void, std::string> create_folder(const std::filesystem::path& dir) {
    std::error_code error;
    if (dir.empty() || std::filesystem::exists(dir, error)) return {};
    std::filesystem::create_directories(dir, error);
    if (error) return std::unexpected(os_error_text(error));
    return {};
}

// The part after the last "/" or "\", trailing separators dropped.
std::string_view last_component(std::string_view name) {
    while (!name.empty() && (name.back() == '/' || name.back() == '\\'))
        name.remove_suffix(1);
    const std::size_t cut = name.find_last_of("/\\");
    return cut == std::string_view::npos ? name : name.substr(cut + 1);
}

}  // namespace

std::expected<void, std::string> extract_member(std::string_view bytes,
                                                std::string_view stored_name,
                                                const std::filesystem::path& target) {
    auto reader = open_archive(bytes);
    if (!reader) return std::unexpected(reader.error());
    if (auto made = create_folder(target.parent_path()); !made) return made;
    for (;;) {
        auto name = next_member(reader->get());
        if (!name) return std::unexpected(name.error());
        if (!*name) return std::unexpected(std::string("specified file not found in archive"));
        if (**name != stored_name) continue;
        auto writer = write_member(reader->get(), target);
        if (!writer) return std::unexpected(writer.error());
        return writer->commit();
    }
}

std::expected<std::pair<std::filesystem::path, std::filesystem::path>, std::string>
extract_ffmpeg_pair(std::string_view bytes, const std::filesystem::path& dir) {
    auto reader = open_archive(bytes);
    if (!reader) return std::unexpected(reader.error());
    if (auto made = create_folder(dir); !made) return std::unexpected(made.error());

    const std::string ffmpeg_name = tool_file_name("ffmpeg");
    const std::string ffprobe_name = tool_file_name("ffprobe");
    const std::filesystem::path ffmpeg = dir / ffmpeg_name;
    const std::filesystem::path ffprobe = dir / ffprobe_name;
    // Extracted but not yet in place; a later member of the same name replaces the earlier.
    std::optional<AtomicFileWriter> ffmpeg_file, ffprobe_file;
    while (!ffmpeg_file || !ffprobe_file) {
        auto name = next_member(reader->get());
        if (!name) return std::unexpected(name.error());
        if (!*name) break;
        const std::string_view component = last_component(**name);
        std::optional<AtomicFileWriter>* slot = component == ffmpeg_name    ? &ffmpeg_file
                                                : component == ffprobe_name ? &ffprobe_file
                                                                            : nullptr;
        if (!slot) continue;
        auto writer = write_member(reader->get(), slot == &ffmpeg_file ? ffmpeg : ffprobe);
        if (!writer) return std::unexpected(writer.error());
        slot->reset();
        slot->emplace(std::move(*writer));
    }
    if (!ffmpeg_file || !ffprobe_file)
        return std::unexpected(
            std::string("Could not extract ffmpeg.exe or ffprobe.exe from archive"));
    if (auto done = ffmpeg_file->commit(); !done) return std::unexpected(done.error());
    if (auto done = ffprobe_file->commit(); !done) return std::unexpected(done.error());
    return std::pair{ffmpeg, ffprobe};
}

}  // namespace korvane
