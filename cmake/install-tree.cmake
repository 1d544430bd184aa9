# What `cmake --install` lays out beside the tools in bin/ and the toolchain
# files in share/korvo-tools, as a distribution does: the manual pages in
# share/man, the README, the LICENSE, the notes in docs/ and the examples in
# share/doc/korvo-tools; and the Debian package
# made of that tree (`cpack -G DEB` in the build folder, or
# `cmake --build <build> --target package`).
include(GNUInstallDirs)

set(KORVO_DOC_DIR ${CMAKE_INSTALL_DATADIR}/doc/korvo-tools)

# The manual pages, compressed as Debian and most distributions ship them
# (gzip -9n: the most compression, no name or time stamp in the file).
file(GLOB KORVO_MAN_PAGES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/man/*.[1-9])
find_program(GZIP gzip)
set(KORVO_MAN_OUTPUTS)
foreach(page IN LISTS KORVO_MAN_PAGES)
  get_filename_component(name ${page} NAME)
  string(REGEX REPLACE ".*\\." "" section ${name})
  if(GZIP)
    set(out ${CMAKE_BINARY_DIR}/man/${name}.gz)
    add_custom_command(OUTPUT ${out}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
      COMMAND ${GZIP} -9n -c ${page} > ${out}
      DEPENDS ${page}
      COMMENT "Compressing the manual page ${name}")
    list(APPEND KORVO_MAN_OUTPUTS ${out})
    install(FILES ${out} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  else()
    install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man${section})
  endif()
endforeach()
add_custom_target(man_pages ALL DEPENDS ${KORVO_MAN_OUTPUTS})

install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE
  DESTINATION ${KORVO_DOC_DIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/docs/ DESTINATION ${KORVO_DOC_DIR}/docs
  FILES_MATCHING PATTERN "*.md")
install(DIRECTORY ${PROJECT_SOURCE_DIR}/examples/ DESTINATION ${KORVO_DOC_DIR}/examples
  PATTERN CMakeLists.txt EXCLUDE)
# Debian wants a copyright file in the package's doc folder, in the
# machine-readable format: the LICENSE's text as an Expat (MIT) licence, each
# line indented by one blank and empty lines as " .".
file(READ ${PROJECT_SOURCE_DIR}/LICENSE KORVO_LICENSE)
string(REGEX MATCH "Copyright \\(c\\) ([^\n]*)" _ "${KORVO_LICENSE}")
set(KORVO_COPYRIGHT_HOLDER "${CMAKE_MATCH_1}")
string(REGEX REPLACE "^MIT License\n\n" "" KORVO_LICENSE_BODY "${KORVO_LICENSE}")
string(REGEX REPLACE "^Copyright[^\n]*\n\n" "" KORVO_LICENSE_BODY "${KORVO_LICENSE_BODY}")
string(STRIP "${KORVO_LICENSE_BODY}" KORVO_LICENSE_BODY)
string(REPLACE "\n\n" "\n.\n" KORVO_LICENSE_BODY "${KORVO_LICENSE_BODY}")
string(REPLACE "\n" "\n " KORVO_LICENSE_BODY " ${KORVO_LICENSE_BODY}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/copyright.in ${CMAKE_BINARY_DIR}/debian/copyright
  @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/debian/copyright DESTINATION ${KORVO_DOC_DIR})

set(KORVO_PACKAGE_MAINTAINER "The Korvo tools authors <korvo-tools@example.org>"
  CACHE STRING "The Maintainer of the Debian package, name and mail address")

# A package without Debian revision is a native one: its changelog is
# changelog.gz in the doc folder.
configure_file(${CMAKE_CURRENT_LIST_DIR}/debian/changelog.in ${CMAKE_BINARY_DIR}/debian/changelog
  @ONLY)
if(GZIP)
  add_custom_command(OUTPUT ${CMAKE_BINARY_DIR}/debian/changelog.gz
    COMMAND ${GZIP} -9n -c ${CMAKE_BINARY_DIR}/debian/changelog > ${CMAKE_BINARY_DIR}/debian/changelog.gz
    DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog
    COMMENT "Compressing the changelog")
  add_custom_target(debian_changelog ALL DEPENDS ${CMAKE_BINARY_DIR}/debian/changelog.gz)
  install(FILES ${CMAKE_BINARY_DIR}/debian/changelog.gz DESTINATION ${KORVO_DOC_DIR})
endif()

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME korvo-tools)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT ${KORVO_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tools for TI-92 assembly programs and the Korvo shell")
set(CPACK_PACKAGE_DESCRIPTION
  "Console tools for people who write assembly programs for the TI-92 graphing\n"
  "calculator and its assembly-program shell, Korvo: objpack turns an assembled\n"
  "68000 object file (AmigaDOS hunks or GNU as ELF) into a .92P program file,\n"
  "coreput installs the Korvo core in a .92B backup, bakcut trims a backup,\n"
  "chkfix repairs the checksum of any TI-92 file, varget lists and checks\n"
  "what a TI-92 file holds and writes out one of its variables, varpack makes\n"
  "data and UTF-8 text TI-92 string and text variables and joins variable\n"
  "files into a group, and dumpdec decodes a 7-bit ROM dump into a 1 MiB ROM\n"
  "image.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION devel)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The Depends line from the shared libraries the tools actually link
# (dpkg-shlibdeps, from dpkg-dev).
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
include(CPack)
