// libarchive's reading functions, as the archive code calls them: linked into the Windows
// program, loaded on Linux when the first archive is opened (most runs never open one).
#pragma once

#include <archive.h>
#include <archive_entry.h>

#include <expected>
#include <string>

namespace korvane {

struct ArchiveLibrary {
    decltype(&archive_read_new) read_new;
    decltype(&archive_read_free) read_free;
    decltype(&archive_read_support_format_zip) read_support_format_zip;
    decltype(&archive_read_support_format_tar) read_support_format_tar;
    decltype(&archive_read_support_filter_xz) read_support_filter_xz;
    decltype(&archive_read_open_memory) read_open_memory;
    decltype(&archive_read_next_header) read_next_header;
    decltype(&archive_read_data_block) read_data_block;
    decltype(&archive_error_string) error_string;
    decltype(&archive_entry_pathname) entry_pathname;
    decltype(&archive_entry_pathname_utf8) entry_pathname_utf8;
    decltype(&archive_entry_hardlink) entry_hardlink;
    decltype(&archive_entry_filetype) entry_filetype;
    decltype(&archive_entry_size_is_set) entry_size_is_set;
    decltype(&archive_entry_size) entry_size;
};

// The functions, or the text of why the library could not be loaded.
std::expected<const ArchiveLibrary*, std::string> archive_library();

}  // namespace korvane
