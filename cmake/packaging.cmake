# Install rules and CPack: one portable folder korvane-<version>/ holding the executable,
# its licences and a README, packed as a .tar.gz on Linux and a .zip on Windows.
# scripts/package.sh builds the targets korvane and korvane_notices, then runs cpack.
set(packaging "${PROJECT_SOURCE_DIR}/packaging")
# The Debian packages the Linux korvane needs at run time, for the README's apt-get line:
# those of the libraries it loads (scripts/test-packages.sh checks) and a Japanese font.
set(KORVANE_DEBIAN_RUNTIME_PACKAGES
  libglfw3 libopengl0 libgtk-3-0 libfontconfig1 libstb0 libcurl4 libssl3 libarchive13
  fonts-noto-cjk)

if(WIN32)
  set(platform windows)
  set(license_name LICENSE.txt)
  set(text_newlines CRLF)  # Windows line endings in every text file
else()
  set(platform linux)
  set(license_name LICENSE)
  set(text_newlines UNIX)
endif()

list(JOIN KORVANE_DEBIAN_RUNTIME_PACKAGES " " debian_runtime_packages)
configure_file("${packaging}/README-${platform}.txt.in" "${PROJECT_BINARY_DIR}/package/README.txt"
  @ONLY NEWLINE_STYLE ${text_newlines})
configure_file("${PROJECT_SOURCE_DIR}/LICENSE" "${PROJECT_BINARY_DIR}/package/${license_name}"
  @ONLY NEWLINE_STYLE ${text_newlines})

# The notices quote the copyright files of the packages installed now (and, for Windows, of
# the source packages in the dependency build), so they are written when a package is made.
set(notices "${PROJECT_BINARY_DIR}/package/THIRD_PARTY_NOTICES.txt")
set(notices_depends "${packaging}/libraries-${platform}.txt" "${PROJECT_SOURCE_DIR}/scripts/notices.sh")
if(WIN32)
  get_filename_component(windows_deps "${KORVANE_WINDOWS_DEPS_PREFIX}" DIRECTORY)
  list(APPEND notices_depends "${windows_deps}/stamp")
endif()
add_custom_command(OUTPUT "${notices}"
  COMMAND bash "${PROJECT_SOURCE_DIR}/scripts/notices.sh" ${platform} ${PROJECT_VERSION}
          "${notices}" ${windows_deps}
  DEPENDS ${notices_depends}
  VERBATIM)
add_custom_target(korvane_notices DEPENDS "${notices}")

install(TARGETS korvane RUNTIME DESTINATION . COMPONENT korvane)
install(FILES "${PROJECT_BINARY_DIR}/package/README.txt" "${PROJECT_BINARY_DIR}/package/${license_name}"
  "${notices}" DESTINATION . COMPONENT korvane)
if(NOT WIN32)
  install(FILES "${PROJECT_SOURCE_DIR}/resources/icon.png" DESTINATION . RENAME korvane.png
    COMPONENT korvane)
  install(FILES "${packaging}/korvane.desktop" DESTINATION . COMPONENT korvane)
endif()

set(CPACK_PACKAGE_NAME korvane)
set(CPACK_PACKAGE_VENDOR "the korvane developers")
set(CPACK_PACKAGE_FILE_NAME "korvane-${PROJECT_VERSION}-${platform}-x86_64")
# The top folder is named after the program and version alone, not after the archive.
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
set(CPACK_PACKAGING_INSTALL_PREFIX "/korvane-${PROJECT_VERSION}")
# Only korvane's own install rules: nothing that a test or library target might install.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};korvane;korvane;/")
if(WIN32)
  set(CPACK_GENERATOR ZIP)
else()
  set(CPACK_GENERATOR TGZ)
endif()
# Symbols are of no use to a user: the executable ships stripped.
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
