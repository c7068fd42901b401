/*
 * Fills the ArchiveLibrary table by looking up libarchive's exported C functions by name at run
 * time, with load_functions doing the loading. The names are plain strings, so the compiler cannot
 * tell whether one belongs to the field beside it. A field added to the struct needs its own find
 * here.
 */
#include "platform/archive_library.h"

#include "platform/linux/shared_library.h"

namespace korvane {

std::expected<const ArchiveLibrary*, std::string> archive_library() {
    // The number in the library's file name is its binary interface version. The field types come
    // from the headers through decltype, so headers and name must stay on the same interface.
    return load_functions<ArchiveLibrary>(
        "libarchive.so.13", "libarchive13", [](SharedLibrary& library, ArchiveLibrary& calls) {
            library.find(calls.read_new, "archive_read_new");
            library.find(calls.read_free, "archive_read_free");
            library.find(calls.read_support_format_zip, "archive_read_support_format_zip");
            library.find(calls.read_support_format_tar, "archive_read_support_format_tar");
            library.find(calls.read_support_filter_xz, "archive_read_support_filter_xz");
            library.find(calls.read_open_memory, "archive_read_open_memory");
            library.find(calls.read_next_header, "archive_read_next_header");
            library.find(calls.read_data_block, "archive_read_data_block");
            library.find(calls.error_string, "archive_error_string");
            library.find(calls.entry_pathname, "archive_entry_pathname");
            library.find(calls.entry_pathname_utf8, "archive_entry_pathname_utf8");
            library.find(calls.entry_hardlink, "archive_entry_hardlink");
            library.find(calls.entry_filetype, "archive_entry_filetype");
            library.find(calls.entry_size_is_set, "archive_entry_size_is_set");
            library.find(calls.entry_size, "archive_entry_size");
        });
}

}  // namespace korvane
