/*
 * Makes a folder under a random name, closes it to others and only then writes the bytes into a
 * file inside it. Once the folder exists a PrivateFile owns it, so a later error return also
 * removes what was made. An empty folder_ means there is nothing to delete: moves leave their
 * source that way, and the destructor checks it.
 */
#include "platform/private_file.h"

#include <array>
#include <cstddef>
#include <fstream>
#include <system_error>

#include "platform/os_error.h"
#include "platform/random.h"

namespace korvane {

namespace {

// A name no other program can guess or have taken: 64 random bits.
std::expected<std::string, std::string> random_folder_name() {
    std::array<std::byte, 8> bytes{};
    if (auto filled = fill_random(bytes); !filled) return std::unexpected(filled.error());
    std::string name = "korvane-";
    for (const std::byte b : bytes) {
        constexpr char kHex[] = "0123456789abcdef";
        // High four bits first: 0xa7 gives "a", then "7", so eight bytes become 16 digits.
        name += kHex[static_cast<unsigned>(b) >> 4];
        name += kHex[static_cast<unsigned>(b) & 15];
    }
    return name;
}

}  // namespace

std::expected<PrivateFile, std::string> PrivateFile::write(std::string_view name,
                                                           std::string_view bytes) {
    std::error_code error;
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    if (error) return std::unexpected("no temporary folder: " + os_error_text(error));
    const auto folder_name = random_folder_name();
    if (!folder_name) return std::unexpected(folder_name.error());
    const std::filesystem::path folder = temporary / *folder_name;
    // A folder that is there already is someone else's: create_directory says false.
    if (!std::filesystem::create_directory(folder, error) || error)
        return std::unexpected("cannot make a temporary folder: " +
                               (error ? os_error_text(error) : std::string("it exists")));
    // Built only now: any earlier, its destructor could try to remove a folder that someone else
    // had made; any later, a failure below would leave ours behind.
    PrivateFile file(folder, folder / std::filesystem::path(name));
    // Closed to others before anything is in it (on Windows the per-user temporary folder is the
    // user's alone already).
    std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace, error);
    if (error) return std::unexpected("cannot close a temporary folder: " + os_error_text(error));
    std::ofstream out(file.path_, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Closing flushes what is still buffered and records a failure in the stream, so the one check
    // below covers opening, writing and flushing.
    out.close();
    if (!out) return std::unexpected("cannot write a temporary file");
    return file;
}

PrivateFile::PrivateFile(PrivateFile&& other) noexcept
    : folder_(std::move(other.folder_)), path_(std::move(other.path_)) {
    other.folder_.clear();
    other.path_.clear();
}

PrivateFile& PrivateFile::operator=(PrivateFile&& other) noexcept {
    if (this != &other) {
        // Holds the old paths until the block ends, and its destructor then deletes that file and
        // folder. Without the self-check, a move onto itself would delete the file still in use.
        PrivateFile gone(std::move(*this));
        folder_ = std::move(other.folder_);
        path_ = std::move(other.path_);
        other.folder_.clear();
        other.path_.clear();
    }
    return *this;
}

PrivateFile::~PrivateFile() {
    if (folder_.empty()) return;
    std::error_code error;
    // The file goes first, since remove() takes a folder only when it is empty.
    std::filesystem::remove(path_, error);
    std::filesystem::remove(folder_, error);
}

}  // namespace korvane
