# Linux: everything comes from Debian's binary packages.
find_package(PkgConfig REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(CURL REQUIRED)
find_package(OpenSSL REQUIRED COMPONENTS Crypto)
pkg_check_modules(LIBARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(IMGUI REQUIRED IMPORTED_TARGET imgui)
pkg_check_modules(GLFW REQUIRED IMPORTED_TARGET glfw3)
pkg_check_modules(X11 REQUIRED IMPORTED_TARGET x11)  # the clipboard's limit; GLFW loads it anyway
pkg_check_modules(STB REQUIRED IMPORTED_TARGET stb)
pkg_check_modules(FREETYPE REQUIRED IMPORTED_TARGET freetype2)
pkg_check_modules(FONTCONFIG REQUIRED IMPORTED_TARGET fontconfig)
pkg_check_modules(GTK3 REQUIRED IMPORTED_TARGET gtk+-3.0)
find_package(OpenGL REQUIRED)

add_library(korvane_core_deps INTERFACE)
target_link_libraries(korvane_core_deps INTERFACE
  nlohmann_json::nlohmann_json Threads::Threads ${CMAKE_DL_LIBS})
# Headers only: libcurl, libcrypto and libarchive (with some thirty libraries behind them) are
# loaded when a download or an install first needs them, not at every start.
# stb_image's header too: a thumbnail is decoded by the job that fetched it.
target_include_directories(korvane_core_deps SYSTEM INTERFACE
  ${CURL_INCLUDE_DIRS} ${OPENSSL_INCLUDE_DIR} ${LIBARCHIVE_INCLUDE_DIRS} ${STB_INCLUDE_DIRS})
target_compile_options(korvane_core_deps INTERFACE ${LIBARCHIVE_CFLAGS_OTHER})

add_library(korvane_ui_deps INTERFACE)
target_link_libraries(korvane_ui_deps INTERFACE
  PkgConfig::IMGUI PkgConfig::GLFW PkgConfig::X11 PkgConfig::STB PkgConfig::FREETYPE PkgConfig::FONTCONFIG
  OpenGL::GL ${CMAKE_DL_LIBS})
# GTK's headers only: the folder picker loads the library when it is first opened.
target_include_directories(korvane_ui_deps SYSTEM INTERFACE ${GTK3_INCLUDE_DIRS})
target_compile_options(korvane_ui_deps INTERFACE ${GTK3_CFLAGS_OTHER})
