# The distribution's hardening flags for the project's own targets, through the INTERFACE
# target formatanc_hardening: the flags Debian's dpkg-buildflags gives with
# DEB_BUILD_MAINT_OPTIONS=hardening=+all (format, fortify, stackprotector, relro, bindnow,
# pie), with stack clash protection and, on x86, control-flow protection.
#
# Only ELF builds on Linux and the BSDs get them (not WebAssembly), and each flag only when the compiler or
# linker accepts it. Sanitizer and fuzz builds go without: they are not release builds, and
# _FORTIFY_SOURCE's checked functions would hide faults from AddressSanitizer.
include(CheckCXXCompilerFlag)
include(CheckLinkerFlag)

add_library(formatanc_hardening INTERFACE)
set(FORMATANC_HARDENED OFF)

if(UNIX AND NOT APPLE AND NOT CYGWIN AND NOT EMSCRIPTEN AND NOT FORMATANC_SANITIZE
   AND NOT FORMATANC_FUZZ)
  set(FORMATANC_HARDENED ON)
  # Format strings that are not literals and take no arguments are errors.
  check_cxx_compiler_flag("-Wformat -Werror=format-security" FORMATANC_HAVE_FORMAT_SECURITY)
  if(FORMATANC_HAVE_FORMAT_SECURITY)
    target_compile_options(formatanc_hardening INTERFACE -Wformat -Werror=format-security)
  endif()

  set(hardening_compile_flags -fstack-protector-strong -fstack-clash-protection)
  if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64|i[3-6]86)$")
    list(APPEND hardening_compile_flags -fcf-protection)
  endif()
  foreach(flag IN LISTS hardening_compile_flags)
    string(MAKE_C_IDENTIFIER "FORMATANC_HAVE${flag}" have_flag)
    check_cxx_compiler_flag(${flag} ${have_flag})
    if(${have_flag})
      target_compile_options(formatanc_hardening INTERFACE ${flag})
    endif()
  endforeach()

  # Position-independent executables, so that address space randomisation moves the
  # program's own code too.
  check_cxx_compiler_flag(-fPIE FORMATANC_HAVE_FPIE)
  check_linker_flag(CXX -pie FORMATANC_HAVE_PIE)
  if(FORMATANC_HAVE_FPIE AND FORMATANC_HAVE_PIE)
    target_compile_options(formatanc_hardening INTERFACE
                           $<$<NOT:$<STREQUAL:$<TARGET_PROPERTY:TYPE>,SHARED_LIBRARY>>:-fPIE>)
    target_link_options(formatanc_hardening INTERFACE
                        $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:-pie>)
  endif()

  # Checked variants of the C library's string and memory functions; they need the
  # optimiser, so only the optimised build types get them.
  target_compile_definitions(formatanc_hardening INTERFACE
                             $<$<CONFIG:Release,RelWithDebInfo,MinSizeRel>:_FORTIFY_SOURCE=2>)

  # Full RELRO: relocations resolved at start-up, then the tables made read-only.
  check_linker_flag(CXX "LINKER:-z,relro,-z,now" FORMATANC_HAVE_RELRO_NOW)
  if(FORMATANC_HAVE_RELRO_NOW)
    target_link_options(formatanc_hardening INTERFACE LINKER:-z,relro LINKER:-z,now)
  endif()
endif()
