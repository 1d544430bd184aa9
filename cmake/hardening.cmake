# Debian's hardening flags (dpkg-buildflags with hardening=+all) for the
# tools built for an ELF system with GCC or Clang, in this one place: a
# position-independent executable, the stack protector on functions with
# arrays or addresses taken, fortified string and stdio calls where the
# compiler knows a buffer's size, and the relocations resolved at start-up and
# made read-only (relro with now). A Windows build gets none of them: its
# linker already marks the executables for address randomisation and
# non-executable data, and relro is a property of ELF files. Nor does the web
# build (emscripten): WebAssembly has no executable memory to protect, its
# stack of arrays is not its return addresses', and wasm-ld makes no ELF.
#
# _FORTIFY_SOURCE needs optimisation (glibc warns of it without), and the
# sanitizers check the same calls their own way: a sanitizer build goes
# without it.
if(UNIX AND NOT APPLE AND NOT EMSCRIPTEN AND CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  include(CheckPIESupported)
  check_pie_supported()
  set(CMAKE_POSITION_INDEPENDENT_CODE ON)
  add_compile_options(-fstack-protector-strong)
  if(NOT SANITIZE)
    set(optimised "$<OR:$<CONFIG:Release>,$<CONFIG:RelWithDebInfo>,$<CONFIG:MinSizeRel>>")
    add_compile_options("$<${optimised}:-U_FORTIFY_SOURCE>" "$<${optimised}:-D_FORTIFY_SOURCE=2>")
  endif()
  add_link_options(-Wl,-z,relro,-z,now)
endif()
