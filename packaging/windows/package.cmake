# The Windows package, included by packaging/CMakeLists.txt in the Windows build: a zip with
# formatanc.exe, a README for Windows users and the licence, made by cpack (-G ZIP) in the
# build folder. The executable needs nothing else: no installer, no DLLs.

# The README as Notepad shows it best: with the project's version, in CRLF lines.
set(FORMATANC_WINDOWS_README ${CMAKE_CURRENT_BINARY_DIR}/README.txt)
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/windows/README.txt.in ${FORMATANC_WINDOWS_README}
               @ONLY NEWLINE_STYLE CRLF)
install(FILES ${FORMATANC_WINDOWS_README} DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  message(STATUS "No LICENSE at the top of the sources: the Windows zip goes without it")
endif()

# The program as the zip holds it, stripped of its debug information, at the top of the
# build folder (build/windows/formatanc.exe), for copying or running it from there.
set(FORMATANC_STRIPPED_EXE ${CMAKE_BINARY_DIR}/formatanc.exe)
add_custom_command(OUTPUT ${FORMATANC_STRIPPED_EXE}
                   COMMAND ${CMAKE_STRIP} -o ${FORMATANC_STRIPPED_EXE} $<TARGET_FILE:formatanc>
                   DEPENDS formatanc
                   COMMENT "Stripping formatanc.exe into the build folder" VERBATIM)
add_custom_target(formatanc_stripped ALL DEPENDS ${FORMATANC_STRIPPED_EXE})

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME formatanc)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR "Formatanc maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "fifteen outlined figures floating in a window")
set(CPACK_PACKAGE_FILE_NAME formatanc-${PROJECT_VERSION}-windows-x86_64)
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
include(CPack)

if(FORMATANC_TESTS)
  # The interpreter by its path: an add_test command that names a target runs under Wine.
  # Builds the zip into a scratch folder and checks what it holds.
  add_test(NAME packaging.zip
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/windows/check-zip
                   ${CMAKE_BINARY_DIR} ${CMAKE_CURRENT_BINARY_DIR}/zip-scratch
                   ${CMAKE_CPACK_COMMAND} ${PROJECT_SOURCE_DIR} ${FORMATANC_WINDOWS_README}
                   ${FORMATANC_STRIPPED_EXE} ${PROJECT_VERSION})
endif()
