# Windows: the libraries that scripts/build-windows-deps.sh builds into one prefix, and what
# Windows itself ships (WinHTTP, BCrypt, COM, OpenGL). Everything links statically.
set(KORVANE_WINDOWS_DEPS_PREFIX "${PROJECT_SOURCE_DIR}/build/windows-deps/prefix"
    CACHE PATH "Prefix of the libraries built by scripts/build-windows-deps.sh")
set(deps_prefix "${KORVANE_WINDOWS_DEPS_PREFIX}")
if(NOT EXISTS "${deps_prefix}/lib/libarchive_static.a")
  message(FATAL_ERROR "No Windows libraries in ${deps_prefix}: run scripts/build-windows-deps.sh")
endif()

enable_language(RC)

# -static-libgcc/-static-libstdc++ alone still leave libwinpthread-1.dll behind.
add_link_options(-static)

function(korvane_prefix_library name file)
  add_library(${name} STATIC IMPORTED)
  set_target_properties(${name} PROPERTIES IMPORTED_LOCATION "${deps_prefix}/lib/${file}")
  target_include_directories(${name} INTERFACE "${deps_prefix}/include" ${ARGN})
endfunction()

# The toolchain's platform file resets the library suffixes, so ask for libz.a by name.
set(ZLIB_USE_STATIC_LIBS ON)
find_package(ZLIB REQUIRED)

korvane_prefix_library(korvane_zstd libzstd.a)
korvane_prefix_library(korvane_bz2 libbz2.a)
korvane_prefix_library(korvane_archive libarchive_static.a)
target_compile_definitions(korvane_archive INTERFACE LIBARCHIVE_STATIC)
target_link_libraries(korvane_archive INTERFACE korvane_zstd korvane_bz2 ZLIB::ZLIB bcrypt)

korvane_prefix_library(korvane_glfw libglfw3.a)
target_link_libraries(korvane_glfw INTERFACE gdi32)
korvane_prefix_library(korvane_imgui libimgui.a "${deps_prefix}/include/imgui")
target_link_libraries(korvane_imgui INTERFACE korvane_glfw opengl32 imm32)

add_library(korvane_core_deps INTERFACE)
# stb_image's header too: a thumbnail is decoded by the job that fetched it.
target_include_directories(korvane_core_deps SYSTEM INTERFACE "${deps_prefix}/include"
  "${deps_prefix}/include/stb")
target_link_libraries(korvane_core_deps INTERFACE
  korvane_archive winhttp crypt32 bcrypt ole32 shell32 uuid Threads::Threads)

add_library(korvane_ui_deps INTERFACE)
target_include_directories(korvane_ui_deps SYSTEM INTERFACE "${deps_prefix}/include/stb")
target_link_libraries(korvane_ui_deps INTERFACE korvane_imgui opengl32 gdi32 ole32 shell32 uuid)

# GoogleTest built with mingw by the same script.
set(GTest_DIR "${deps_prefix}/lib/cmake/GTest" CACHE PATH "")
# Test programs cannot run while they are being built; Wine lists their tests when ctest runs.
set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
