# Finishes the site once the program is built (cmake -P): writes its service worker, whose
# cache is named after the other files' contents and lists them, and packs the folder into
# an archive to upload to a static host.
#   -DSITE=folder -DFILES=name;name... -DWORKER=sw.js.in -DARCHIVE=file.zip
set(contents "")
set(listed "\"./\"")
foreach(name IN LISTS FILES)
  file(SHA256 ${SITE}/${name} hash)
  string(APPEND contents "${name} ${hash}\n")
  string(APPEND listed ", \"${name}\"")
endforeach()
string(SHA256 SITE_HASH "${contents}")
string(SUBSTRING ${SITE_HASH} 0 16 SITE_HASH)
set(SITE_FILES "${listed}")
configure_file(${WORKER} ${SITE}/sw.js @ONLY)

file(REMOVE ${ARCHIVE})
execute_process(COMMAND ${CMAKE_COMMAND} -E tar cf ${ARCHIVE} --format=zip -- ${FILES} sw.js
                WORKING_DIRECTORY ${SITE} RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "could not pack ${ARCHIVE}")
endif()
