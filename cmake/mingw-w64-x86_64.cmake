# Cross-building for 64-bit Windows with Debian's mingw-w64 (packages g++-mingw-w64-x86-64 and
# binutils-mingw-w64-x86-64). Tests run under Wine through wine-run.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(FORMATANC_MINGW_TRIPLE x86_64-w64-mingw32)
# The POSIX thread model: GoogleTest needs std::mutex, which the win32 model's library lacks.
# The program has one thread; its threads library is linked in statically like the rest.
set(CMAKE_C_COMPILER ${FORMATANC_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${FORMATANC_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${FORMATANC_MINGW_TRIPLE}-windres)

# Libraries and headers from the cross environment only; programs from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/${FORMATANC_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Every executable of this build carries the compiler's runtime inside it: a Windows machine
# has the system's DLLs and nothing else.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")

# The build's own programs (the tests) run under Wine.
set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-run)
