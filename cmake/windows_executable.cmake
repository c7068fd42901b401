# korvane.exe: a GUI-subsystem program (no console window) with its icon, version
# information and manifest.
set(resources "${PROJECT_SOURCE_DIR}/resources")
set_target_properties(korvane PROPERTIES WIN32_EXECUTABLE ON)
target_sources(korvane PRIVATE "${resources}/korvane.rc")
set_source_files_properties("${resources}/korvane.rc" PROPERTIES
  INCLUDE_DIRECTORIES "${resources}"
  OBJECT_DEPENDS "${resources}/korvane.ico;${resources}/korvane.manifest")
