# The Windows package, included by packaging/CMakeLists.txt in the Windows build: a zip with
# formatanc.exe, the README and the licence, made by cpack (-G ZIP) in the build folder.
# The executable needs nothing else: no installer, no DLLs.
install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION .)
if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
else()
  message(STATUS "No LICENSE at the top of the sources: the Windows zip goes without it")
endif()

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
                   ${CMAKE_CPACK_COMMAND} ${PROJECT_SOURCE_DIR})
endif()
