# The web build (emscripten): the program as formatanc.js and formatanc.wasm beside the page
# that starts it, index.html, at the top of the build folder.

# C++ exceptions work as on the desktop: the JavaScript-based ones, at compile and link time
# (WebAssembly's own exceptions do not combine with asyncify in this emscripten).
target_compile_options(formatanc_warnings INTERFACE -fexceptions)
target_link_options(formatanc_warnings INTERFACE -fexceptions)

set_target_properties(formatanc PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})

# The page's icon is the program's SVG icon, inline, so that the browser asks for no file.
set(svg ${PROJECT_SOURCE_DIR}/packaging/icons/formatanc.svg)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${svg})
file(READ ${svg} icon)
string(REGEX REPLACE "<\\?xml[^>]*>|<!--.*-->|<title>[^<]*</title>" "" icon "${icon}")
string(REGEX REPLACE "[\r\n]+ *" "" icon "${icon}")
string(REPLACE "\"" "'" icon "${icon}")
string(REPLACE "#" "%23" icon "${icon}")
string(REPLACE "<" "%3C" icon "${icon}")
string(REPLACE ">" "%3E" icon "${icon}")
set(FORMATANC_ICON_URL "data:image/svg+xml,${icon}")
configure_file(${PROJECT_SOURCE_DIR}/platform/web/index.html.in ${PROJECT_BINARY_DIR}/index.html
               @ONLY)
