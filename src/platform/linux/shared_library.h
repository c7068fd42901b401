// Libraries loaded by their soname when a feature first needs them, and kept for the rest of
// the run. Linked, each would load with its dependencies at every start, before the window
// shows, for features that most runs never use.
#pragma once

#include <dlfcn.h>

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvane {

class SharedLibrary {
  public:
    // package: the Debian package that ships the library, named in the error text. A library
    // file shorter than its own headers is refused before it is opened.
    SharedLibrary(const char* soname, const char* package);
    SharedLibrary(const SharedLibrary&) = delete;
    SharedLibrary& operator=(const SharedLibrary&) = delete;

    // Looks name up into function; once anything has failed, it looks up nothing more.
    template <typename F>
    void find(F& function, const char* name) {
        function = nullptr;
        if (!error_.empty()) return;
        function = reinterpret_cast<F>(dlsym(handle_, name));
        if (!function) fail();
    }

    // Success when the library opened and every function looked up was there; otherwise
    // "Failed to load <soname> (install the package <package>): " and the reason.
    std::expected<void, std::string> status() const;

  private:
    void fail(std::string_view reason = {});

    void* handle_ = nullptr;  // never closed: the functions found stay in use
    std::string soname_;
    std::string package_;
    std::string error_;  // the first failure
};

// The file the dynamic loader would map for soname, by its rules as far as they can be
// followed from outside it: the search folders ahead of the system ones (LD_LIBRARY_PATH),
// then ld.so.cache, then the system folders; an ELF file of another class or machine is
// passed over, as the loader does. nullopt when none is found: dlopen then says why.
std::optional<std::filesystem::path> library_file(std::string_view soname);

// Why the ELF file at path cannot be mapped whole, or nullopt when it can (or is no ELF file
// for this program at all, which the loader refuses or passes over by itself). The loader maps a
// file shorter than its headers say, and the program dies of SIGBUS when it touches the missing
// part.
std::optional<std::string> cut_short(const std::filesystem::path& path);

// The table of functions that fill(library, table) looks up in the library, made the first
// time it is asked for and kept for the run; or the text of why it could not be made.
template <typename Table, typename Fill>
std::expected<const Table*, std::string> load_functions(const char* soname, const char* package,
                                                        Fill fill) {
    static const auto loaded = [&]() -> std::expected<const Table*, std::string> {
        static SharedLibrary library(soname, package);
        static Table table{};
        fill(library, table);
        if (auto ok = library.status(); !ok) return std::unexpected(ok.error());
        return &table;
    }();
    return loaded;
}

}  // namespace korvane
