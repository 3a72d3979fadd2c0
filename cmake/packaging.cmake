# Installation and the Debian package. The programs install themselves next to
# their targets (chart/, viewer/, inspect/); this adds their man pages, the README and
# the CPack settings.
#
#   cmake --install build --prefix /usr/local
#   cmake --build build --target package      # build/tallyrow_<version>_<arch>.deb

# Man pages made from each program's --help and --version at build time.
find_program(TALLYROW_HELP2MAN help2man)
find_program(TALLYROW_GZIP gzip)
if(TALLYROW_HELP2MAN)
  set(man_dir ${PROJECT_BINARY_DIR}/man)
  set(man_pages)
  foreach(entry "tallyrow|weekly chart of a BBS's top uploaders"
                "tallyrow-view|show a BBS display file as callers see it"
                "tallyrow-inspect|show the BBS data a Tallyrow chart is made from")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 summary)
    set(page ${man_dir}/${program}.1)
    if(TALLYROW_GZIP)
      set(page ${page}.gz)
    endif()
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${TALLYROW_HELP2MAN} -DGZIP=${TALLYROW_GZIP}
              -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program} -DSUMMARY=${summary}
              -DVERSION=${PROJECT_VERSION} -DOUTPUT=${page}
              -P ${CMAKE_CURRENT_LIST_DIR}/man_page.cmake
      DEPENDS ${program} ${CMAKE_CURRENT_LIST_DIR}/man_page.cmake
      COMMENT "Man page for ${program}"
      VERBATIM)
    list(APPEND man_pages ${page})
  endforeach()
  add_custom_target(man_pages ALL DEPENDS ${man_pages})
  install(FILES ${man_pages} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
else()
  message(STATUS "help2man not found: no man pages (Debian: apt-get install help2man)")
endif()

install(FILES ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyrow)
set(CPACK_PACKAGE_VENDOR Tallyrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "weekly chart of a BBS's top uploaders, with a chart viewer")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "tallyrow ranks the users of a TOLVEN BBS by uploaded bytes and writes the weekly\n"
       "chart as a display file with PCBoard colour codes. tallyrow-view shows such a file\n"
       "on a terminal as callers see it, or draws it as a PNG picture. tallyrow-inspect\n"
       "shows the BBS data the chart is made from as text that rebuilds the same files.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(TALLYROW_PACKAGE_MAINTAINER "Tallyrow maintainers <maintainers@tallyrow.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALLYROW_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package needs the PNG renderer's shared library, libansilove1, besides
# the C and C++ run-time libraries. Where dpkg-shlibdeps is at hand it names
# them all, with the versions the programs were linked against.
find_program(TALLYROW_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TALLYROW_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libansilove1 (>= 1.3.1), libc6, libstdc++6, libgcc-s1")
endif()
include(CPack)
