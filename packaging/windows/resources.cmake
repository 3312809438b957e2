# formatanc.exe's resources, included by src/CMakeLists.txt for the Windows build: the icon,
# packed at build time from the PNGs the Linux icons are (packaging/icons), the version
# information from the project's version, and the manifest (per-monitor DPI awareness).
enable_language(RC)

set(windows_dir ${PROJECT_SOURCE_DIR}/packaging/windows)
set(FORMATANC_ICO ${CMAKE_CURRENT_BINARY_DIR}/formatanc.ico)
set(FORMATANC_MANIFEST ${CMAKE_CURRENT_BINARY_DIR}/formatanc.manifest)
# Four numbers, as Windows keeps versions.
set(version ${PROJECT_VERSION_MAJOR} ${PROJECT_VERSION_MINOR} ${PROJECT_VERSION_PATCH} 0)
list(TRANSFORM version REPLACE "^$" "0")
list(JOIN version "," FORMATANC_FILE_VERSION_COMMAS)
list(JOIN version "." FORMATANC_FILE_VERSION_DOTS)

if(NOT DEFINED Python3_EXECUTABLE AND EXISTS /usr/bin/python3)
  set(Python3_EXECUTABLE /usr/bin/python3)
endif()
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(icon_pngs)
foreach(size IN ITEMS 16 32 48 64 128 256)
  list(APPEND icon_pngs ${PROJECT_SOURCE_DIR}/packaging/icons/${size}x${size}/formatanc.png)
endforeach()
add_custom_command(OUTPUT ${FORMATANC_ICO}
  COMMAND Python3::Interpreter ${windows_dir}/make-ico ${FORMATANC_ICO} ${icon_pngs}
  DEPENDS ${windows_dir}/make-ico ${icon_pngs}
  COMMENT "Packing the icons into formatanc.ico"
  VERBATIM)

configure_file(${windows_dir}/formatanc.manifest.in ${FORMATANC_MANIFEST} @ONLY)
configure_file(${windows_dir}/formatanc.rc.in ${CMAKE_CURRENT_BINARY_DIR}/formatanc.rc @ONLY)
set_source_files_properties(${CMAKE_CURRENT_BINARY_DIR}/formatanc.rc PROPERTIES
  OBJECT_DEPENDS "${FORMATANC_ICO};${FORMATANC_MANIFEST}")
target_sources(formatanc PRIVATE ${CMAKE_CURRENT_BINARY_DIR}/formatanc.rc)
# A program with a window and no console.
set_target_properties(formatanc PROPERTIES WIN32_EXECUTABLE ON)
