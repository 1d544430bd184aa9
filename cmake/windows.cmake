# What the Windows build adds to the tools: the manifest that makes UTF-8
# their code page, and a zip of the tools with the README, the LICENSE and
# the notes in docs/ (`cmake --build <build> --target package`).

# The tests start the tools as POSIX child processes: they are built on Linux
# and pointed at these tools under Wine (see the README), not built here.
set(BUILD_TESTING OFF CACHE BOOL "Build the tests (on Linux only)")

set(KORVO_TOOLS objpack coreput bakcut chkfix dumpdec varget varpack)

set(MANIFEST ${CMAKE_CURRENT_LIST_DIR}/windows/utf-8.manifest)
if(MSVC)
  # The MSVC linker merges a .manifest source into the manifest it embeds.
  set(MANIFEST_SOURCE ${MANIFEST})
else()
  enable_language(RC)
  set(MANIFEST_SOURCE ${CMAKE_BINARY_DIR}/utf-8.rc)
  configure_file(${CMAKE_CURRENT_LIST_DIR}/windows/utf-8.rc.in ${MANIFEST_SOURCE} @ONLY)
endif()
foreach(tool IN LISTS KORVO_TOOLS)
  target_sources(${tool} PRIVATE ${MANIFEST_SOURCE})
endforeach()

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME korvo-tools)
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_PACKAGE_FILE_NAME korvo-tools-${PROJECT_VERSION}-win64)
else()
  set(CPACK_PACKAGE_FILE_NAME korvo-tools-${PROJECT_VERSION}-win32)
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)

# A helper of the tests, not shipped: holds a file open with a share mode, as
# another program would (tests/tools/hold-file.cpp).
add_executable(hold-file ${PROJECT_SOURCE_DIR}/tests/tools/hold-file.cpp)
