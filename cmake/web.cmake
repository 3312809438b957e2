# The web build (emscripten): the site alone in build/web/site, with nothing of the build
# around it (the page, index.html with its style and starter; the program, formatanc.js and
# formatanc.wasm; the web app manifest with its icons; the service worker), and
# build/web/formatanc-web.zip, that folder packed for a static host.

# C++ exceptions work as on the desktop: the JavaScript-based ones, at compile and link time
# (WebAssembly's own exceptions do not combine with asyncify in this emscripten).
target_compile_options(formatanc_warnings INTERFACE -fexceptions)
target_link_options(formatanc_warnings INTERFACE -fexceptions)

set(site ${PROJECT_BINARY_DIR}/site)
set(web ${PROJECT_SOURCE_DIR}/platform/web)
set(icons ${PROJECT_SOURCE_DIR}/packaging/icons)
set_target_properties(formatanc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${site})

# What the page and the manifest say of the program, and the page's background, the desktop the
# window stands on, as its colour.
set(FORMATANC_PAGE_DESCRIPTION
    "Fifteen outlined figures bouncing over a white picture: green rectangles, blue triangles and red circles.")
set(FORMATANC_THEME_COLOUR "#2e5477")
# The page, its style and the manifest, with those filled in.
set(files)
set(inputs)
foreach(name index.html manifest.webmanifest page.css)
  configure_file(${web}/${name}.in ${site}/${name} @ONLY)
  list(APPEND files ${name})
  list(APPEND inputs ${site}/${name})
endforeach()
list(APPEND files formatanc.js formatanc.wasm)
# The site's other files, as named there and where they come from. The icons are those the
# desktop has, rendered by packaging/make-icons.
set(copies
  start.js ${web}/start.js
  formatanc.svg ${icons}/formatanc.svg
  apple-touch-icon.png ${icons}/180x180/formatanc.png
  icon-192.png ${icons}/192x192/formatanc.png
  icon-512.png ${icons}/512x512/formatanc.png
  icon-maskable-512.png ${icons}/maskable-512x512/formatanc.png
)
while(copies)
  list(POP_FRONT copies name from)
  configure_file(${from} ${site}/${name} COPYONLY)
  list(APPEND files ${name})
  list(APPEND inputs ${site}/${name})
endwhile()

set(archive ${PROJECT_BINARY_DIR}/formatanc-web.zip)
add_custom_command(
  OUTPUT ${site}/sw.js ${archive}
  COMMAND ${CMAKE_COMMAND} -DSITE=${site} "-DFILES=${files}" -DWORKER=${web}/sw.js.in
          -DARCHIVE=${archive} -P ${web}/site.cmake
  DEPENDS formatanc ${inputs} ${web}/sw.js.in ${web}/site.cmake
  COMMENT "Writing the site's service worker and packing formatanc-web.zip"
  VERBATIM)
add_custom_target(formatanc_site ALL DEPENDS ${site}/sw.js ${archive})
