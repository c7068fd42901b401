// Libraries loaded by their soname when a feature first needs them, and kept for the rest of
// the run. Linked, each would load with its dependencies at every start, before the window
// shows, for features that most runs never use.
#pragma once

#include <dlfcn.h>

#include <expected>
#include <string>

namespace korvane {

class SharedLibrary {
  public:
    // package: the Debian package that ships the library, named in the error text.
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
    // "Failed to load <soname> (install the package <package>): " and the loader's reason.
    std::expected<void, std::string> status() const;

  private:
    void fail();

    void* handle_ = nullptr;  // never closed: the functions found stay in use
    std::string soname_;
    std::string package_;
    std::string error_;  // the first failure
};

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
