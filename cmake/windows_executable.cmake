# korvane_windows_executable(target): a GUI-subsystem program (no console window) with
# korvane's icon, version information and manifest. korvane.exe is one; the test build that
# starts the same program with local release hosts is the other.
set(korvane_resources "${PROJECT_SOURCE_DIR}/resources")
set(korvane_version_dir "${PROJECT_BINARY_DIR}/generated")
# The version comes from project(VERSION), the one place that names it.
foreach(part MAJOR MINOR PATCH TWEAK)
  set(number_${part} "${PROJECT_VERSION_${part}}")
  if(number_${part} STREQUAL "")
    set(number_${part} 0)
  endif()
endforeach()
file(CONFIGURE OUTPUT "${korvane_version_dir}/korvane_version.h" CONTENT
"#define KORVANE_VERSION_NUMBERS ${number_MAJOR}, ${number_MINOR}, ${number_PATCH}, ${number_TWEAK}
#define KORVANE_VERSION_TEXT \"${PROJECT_VERSION}\"
")

function(korvane_windows_executable target)
  set_target_properties(${target} PROPERTIES WIN32_EXECUTABLE ON)
  target_sources(${target} PRIVATE "${korvane_resources}/korvane.rc")
  set_source_files_properties("${korvane_resources}/korvane.rc" TARGET_DIRECTORY ${target}
    PROPERTIES INCLUDE_DIRECTORIES "${korvane_resources};${korvane_version_dir}"
               OBJECT_DEPENDS "${korvane_resources}/korvane.ico;${korvane_resources}/korvane.manifest;${korvane_version_dir}/korvane_version.h")
endfunction()
