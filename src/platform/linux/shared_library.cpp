#include "platform/linux/shared_library.h"

#include <elf.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>
#include <vector>

namespace korvane {

namespace {

// The ELF machine of this program, and how ld.so.cache marks a library for it (glibc's
// FLAG_ELF_LIBC6 with the machine's own flag); no cache entry is trusted elsewhere.
#if defined(__x86_64__)
constexpr int kMachine = EM_X86_64;
constexpr std::int32_t kCacheFlags = 0x0303;
#elif defined(__aarch64__)
constexpr int kMachine = EM_AARCH64;
constexpr std::int32_t kCacheFlags = 0x0a03;
#else
constexpr int kMachine = EM_NONE;
constexpr std::int32_t kCacheFlags = -1;
#endif

// A file open for reading, closed when it goes.
struct File {
    int fd;
    explicit File(const std::filesystem::path& path)
        : fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd >= 0) ::close(fd);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Reads exactly size bytes at offset; false when the file has fewer there.
    bool read_at(void* out, std::size_t size, std::uint64_t offset) const {
        if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) return false;
        return ::pread(fd, out, size, static_cast<off_t>(offset)) == static_cast<ssize_t>(size);
    }
};

// The file's ELF header; nullopt when it has none.
std::optional<ElfW(Ehdr)> elf_header(const File& file) {
    ElfW(Ehdr) header{};
    if (file.fd < 0 || !file.read_at(&header, sizeof header, 0) ||
        std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    return header;
}

// Whether the loader would take a file of this header for this program.
bool for_this_program(const ElfW(Ehdr) & header) {
    const int elf_class = __ELF_NATIVE_CLASS == 64 ? ELFCLASS64 : ELFCLASS32;
    return header.e_ident[EI_CLASS] == elf_class &&
           (kMachine == EM_NONE || header.e_machine == kMachine);
}

std::uint64_t sum_or_max(std::uint64_t a, std::uint64_t b) {
    return a > std::numeric_limits<std::uint64_t>::max() - b
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

// The folders dlopen searches for this program, in order, as the loader itself lists them.
std::vector<std::filesystem::path> search_folders() {
    std::vector<std::filesystem::path> folders;
    void* self = dlopen(nullptr, RTLD_LAZY);
    if (!self) return folders;
    Dl_serinfo size{};
    if (dlinfo(self, RTLD_DI_SERINFOSIZE, &size) == 0) {
        std::vector<std::max_align_t> storage(size.dls_size / sizeof(std::max_align_t) + 1);
        auto* info = reinterpret_cast<Dl_serinfo*>(storage.data());
        info->dls_size = size.dls_size;
        info->dls_cnt = size.dls_cnt;
        if (dlinfo(self, RTLD_DI_SERINFO, info) == 0) {
            const Dl_serpath* paths = info->dls_serpath;
            for (unsigned i = 0; i < info->dls_cnt; ++i)
                folders.emplace_back(paths[i].dls_name);
        }
    }
    dlclose(self);
    return folders;
}

// glibc's own folders, which end the search list: /lib, /usr/lib, their "64" forms and the
// multiarch folders below them.
bool system_folder(const std::filesystem::path& folder) {
    const std::filesystem::path parent = folder.parent_path();
    const std::string name = folder.filename().string();
    if (parent == "/" || parent == "/usr") return name == "lib" || name == "lib64";
    return (parent == "/lib" || parent == "/usr/lib") && name.find("-linux-") != std::string::npos;
}

// The library ld.so.cache names for soname on this machine. The format glibc writes since
// 2.32: a 48-byte header, then entries of 24 bytes: flags, the offsets of the name and the path
// in the file, an unused word, and hwcap bits, set for copies in glibc-hwcaps folders, which
// are passed over.
std::optional<std::filesystem::path> cached_library(std::string_view soname) {
    if (kCacheFlags < 0) return std::nullopt;
    std::ifstream in("/etc/ld.so.cache", std::ios::binary);
    const std::string cache{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    constexpr std::string_view kMagic = "glibc-ld.so.cache1.1";
    constexpr std::size_t kHeader = 48, kEntry = 24;
    if (cache.size() < kHeader || !cache.starts_with(kMagic)) return std::nullopt;
    const auto word = [&cache](std::size_t at) {
        std::uint32_t value = 0;
        std::memcpy(&value, cache.data() + at, sizeof value);
        return value;
    };
    const auto text = [&cache](std::uint32_t at) {
        if (at >= cache.size()) return std::string_view{};
        const std::string_view rest = std::string_view(cache).substr(at);
        return rest.substr(0, rest.find('\0'));
    };
    const std::size_t count = word(20);
    for (std::size_t i = 0; i < count && kHeader + (i + 1) * kEntry <= cache.size(); ++i) {
        const std::size_t at = kHeader + i * kEntry;
        std::int32_t flags = 0;
        std::uint64_t hwcap = 0;
        std::memcpy(&flags, cache.data() + at, sizeof flags);
        std::memcpy(&hwcap, cache.data() + at + 16, sizeof hwcap);
        if (flags == kCacheFlags && hwcap == 0 && text(word(at + 4)) == soname)
            return std::filesystem::path(text(word(at + 8)));
    }
    return std::nullopt;
}

// Whether the loader stops its search at path: anything it can open, unless an ELF file of
// another class or machine.
bool taken(const std::filesystem::path& path) {
    const File file(path);
    if (file.fd < 0) return false;
    const auto header = elf_header(file);
    return !header || for_this_program(*header);
}

}  // namespace

std::optional<std::filesystem::path> library_file(std::string_view soname) {
    if (soname.find('/') != std::string_view::npos) return std::filesystem::path(soname);
    const std::vector<std::filesystem::path> folders = search_folders();
    auto system = folders.end();
    while (system != folders.begin() && system_folder(*std::prev(system)))
        --system;
    for (auto folder = folders.begin(); folder != system; ++folder)
        if (taken(*folder / soname)) return *folder / soname;
    if (auto cached = cached_library(soname); cached && taken(*cached)) return cached;
    for (auto folder = system; folder != folders.end(); ++folder)
        if (taken(*folder / soname)) return *folder / soname;
    return std::nullopt;
}

std::optional<std::string> cut_short(const std::filesystem::path& path) {
    const File file(path);
    struct stat info {};
    if (file.fd < 0 || ::fstat(file.fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    const auto header = elf_header(file);
    if (!header || !for_this_program(*header)) return std::nullopt;
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // The tables of program and section headers, then every segment's bytes in the file.
    const std::uint64_t programs =
        sum_or_max(header->e_phoff, std::uint64_t{header->e_phnum} * header->e_phentsize);
    std::uint64_t needed = programs;
    if (header->e_shoff != 0)
        needed = std::max(needed, sum_or_max(header->e_shoff,
                                             std::uint64_t{header->e_shnum} * header->e_shentsize));
    if (programs <= size && header->e_phentsize == sizeof(ElfW(Phdr))) {
        for (std::uint64_t i = 0; i < header->e_phnum; ++i) {
            ElfW(Phdr) segment{};
            if (!file.read_at(&segment, sizeof segment, header->e_phoff + i * sizeof segment))
                break;
            needed = std::max(needed, sum_or_max(segment.p_offset, segment.p_filesz));
        }
    }
    if (needed <= size) return std::nullopt;
    return path.string() + " is damaged: its headers describe " + std::to_string(needed) +
           " bytes, the file has " + std::to_string(size);
}

SharedLibrary::SharedLibrary(const char* soname, const char* package)
    : soname_(soname), package_(package) {
    // A library already in the process is not mapped again: only a new one is looked at first.
    handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
    if (!handle_) {
        if (const auto file = library_file(soname)) {
            if (auto damaged = cut_short(*file)) {
                fail(*damaged);
                return;
            }
        }
        handle_ = dlopen(soname, RTLD_NOW | RTLD_LOCAL);
    }
    if (!handle_) fail();
}

void SharedLibrary::fail(std::string_view reason) {
    std::string why(reason);
    if (why.empty()) {
        const char* loader = dlerror();
        why = loader ? loader : "unknown reason";
    }
    error_ = "Failed to load " + soname_ + " (install the package " + package_ + "): " + why;
}

std::expected<void, std::string> SharedLibrary::status() const {
    if (!error_.empty()) return std::unexpected(error_);
    return {};
}

}  // namespace korvane
