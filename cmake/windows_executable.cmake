# korvane.exe: a GUI-subsystem program (no console window) with its icon, version
# information and manifest.
set(resources "${PROJECT_SOURCE_DIR}/resources")
set_target_properties(korvane PROPERTIES WIN32_EXECUTABLE ON)
target_sources(korvane PRIVATE "${resources}/korvane.rc")
# The version comes from project(VERSION), the one place that names it.
set(version_header "${CMAKE_CURRENT_BINARY_DIR}/generated/korvane_version.h")
foreach(part MAJOR MINOR PATCH TWEAK)
  set(number_${part} "${PROJECT_VERSION_${part}}")
  if(number_${part} STREQUAL "")
    set(number_${part} 0)
  endif()
endforeach()
file(CONFIGURE OUTPUT "${version_header}" CONTENT
"#define KORVANE_VERSION_NUMBERS ${number_MAJOR}, ${number_MINOR}, ${number_PATCH}, ${number_TWEAK}
#define KORVANE_VERSION_TEXT \"${PROJECT_VERSION}\"
")
set_source_files_properties("${resources}/korvane.rc" PROPERTIES
  INCLUDE_DIRECTORIES "${resources};${CMAKE_CURRENT_BINARY_DIR}/generated"
  OBJECT_DEPENDS "${resources}/korvane.ico;${resources}/korvane.manifest;${version_header}")
