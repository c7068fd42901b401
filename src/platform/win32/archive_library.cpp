/*
 * Hands out one table of libarchive functions bound at link time, so this lookup cannot fail and
 * returns no error.
 */
#include "platform/archive_library.h"

namespace korvane {

std::expected<const ArchiveLibrary*, std::string> archive_library() {
    // Entries are matched by position, so their order must follow ArchiveLibrary's members; static
    // storage keeps the returned pointer valid.
    static constexpr ArchiveLibrary kLinked{
        archive_read_new,
        archive_read_free,
        archive_read_support_format_zip,
        archive_read_support_format_tar,
        archive_read_support_filter_xz,
        archive_read_open_memory,
        archive_read_next_header,
        archive_read_data_block,
        archive_error_string,
        archive_entry_pathname,
        archive_entry_pathname_utf8,
        archive_entry_hardlink,
        archive_entry_filetype,
        archive_entry_size_is_set,
        archive_entry_size,
    };
    return &kLinked;
}

}  // namespace korvane
