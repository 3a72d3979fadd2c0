# Installation and the Debian package. The programs install themselves next to
# their targets (tallyrow/, viewer/, inspect/, tools/); this adds their man
# pages, the README, the copyright and changelog files and the CPack settings.
#
#   cmake --install build --prefix /usr/local
#   cmake --build build --target package      # build/tallyrow_<version>_<arch>.deb
#   scripts/package.sh                         # the same with Debian's hardening flags, checked by lintian

# Man pages made from each program's --help and --version at build time, with
# the FILES, ENVIRONMENT, EXIT STATUS and SEE ALSO sections from the help2man
# include files in docs/man/ (named after the program, or after its folder
# where an entry gives a third field).
find_program(TALLYROW_HELP2MAN help2man)
find_program(TALLYROW_GZIP gzip)
if(TALLYROW_HELP2MAN)
  set(man_dir ${PROJECT_BINARY_DIR}/man)
  set(man_pages)
  foreach(entry "tallyrow|weekly chart of a BBS's top uploaders"
                "tallyrow-view|show a BBS display file as callers see it"
                "tallyrow-inspect|show the BBS data a Tallyrow chart is made from"
                "tallyrow-top|top lists of a BBS's users by any counter, over all time or a period"
                "tallyrow-door|a door showing the top lists live to a caller"
                "tallyrow-sample-bbs|write a made-up BBS to try the Tallyrow chart on")
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 program)
    list(GET entry 1 summary)
    set(include_name ${program})
    list(LENGTH entry fields)
    if(fields GREATER 2)
      list(GET entry 2 include_name)
    endif()
    set(include_file ${PROJECT_SOURCE_DIR}/docs/man/${include_name}.h2m)
    set(page ${man_dir}/${program}.1)
    if(TALLYROW_GZIP)
      set(page ${page}.gz)
    endif()
    add_custom_command(
      OUTPUT ${page}
      COMMAND ${CMAKE_COMMAND} -DHELP2MAN=${TALLYROW_HELP2MAN} -DGZIP=${TALLYROW_GZIP}
              -DPROGRAM=$<TARGET_FILE:${program}> -DNAME=${program} -DSUMMARY=${summary}
              -DVERSION=${PROJECT_VERSION} -DINCLUDE=${include_file} -DOUTPUT=${page}
              -DTALLYROW_SOURCE=${PROJECT_SOURCE_DIR}
              -P ${CMAKE_CURRENT_LIST_DIR}/man_page.cmake
      DEPENDS ${program} ${CMAKE_CURRENT_LIST_DIR}/man_page.cmake ${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake
              ${include_file}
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
# The README's picture and the pages of the guide, where its links point
# (docs/ beside it).
install(FILES ${PROJECT_SOURCE_DIR}/docs/sample-chart.png ${PROJECT_SOURCE_DIR}/docs/sysop-guide.md
              ${PROJECT_SOURCE_DIR}/docs/top-lists.md ${PROJECT_SOURCE_DIR}/docs/files-and-accounts.md
              ${PROJECT_SOURCE_DIR}/docs/architecture.md ${PROJECT_SOURCE_DIR}/docs/development.md
              ${PROJECT_SOURCE_DIR}/docs/door.md
        DESTINATION ${CMAKE_INSTALL_DOCDIR}/docs)

# The licence as the package's machine-readable copyright file, and the
# changelog, compressed as Debian keeps it.
file(READ ${PROJECT_SOURCE_DIR}/LICENSE licence)
string(REGEX REPLACE "^MIT License\n\nCopyright \\(c\\) [^\n]*\n\n" "" licence_body "${licence}")
string(REGEX REPLACE "\n+$" "" licence_body "${licence_body}")
string(REGEX REPLACE "\n\n" "\n.\n" licence_body "${licence_body}")
string(REGEX REPLACE "\n" "\n " licence_body "${licence_body}")
set(copyright_file ${PROJECT_BINARY_DIR}/package/copyright)
file(WRITE ${copyright_file}
     "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
     "Upstream-Name: Tallyrow\n"
     "\n"
     "Files: *\n"
     "Copyright: 2026 Tallyrow Authors\n"
     "License: Expat\n"
     " ${licence_body}\n")
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
install(FILES ${copyright_file} DESTINATION ${CMAKE_INSTALL_DOCDIR})
if(TALLYROW_GZIP)
  set(changelog_gz ${PROJECT_BINARY_DIR}/package/changelog.gz)
  add_custom_command(
    OUTPUT ${changelog_gz}
    COMMAND ${TALLYROW_GZIP} -9 -n -c ${PROJECT_SOURCE_DIR}/changelog > ${changelog_gz}
    DEPENDS ${PROJECT_SOURCE_DIR}/changelog
    COMMENT "Compressed changelog")
  add_custom_target(package_changelog ALL DEPENDS ${changelog_gz})
  install(FILES ${changelog_gz} DESTINATION ${CMAKE_INSTALL_DOCDIR})
else()
  install(FILES ${PROJECT_SOURCE_DIR}/changelog DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

# The systemd units of the weekly run, one instance per node, and the example
# of a node's environment file. The service names the program where this
# install puts it; the prefix is known only when installing (CPack installs
# under /usr whatever the build was configured with), so it is written then.
# Nothing is enabled: the sysop enables a node's timer.
set(TALLYROW_SYSTEMD_UNIT_DIR lib/systemd/system
    CACHE STRING "Directory of the systemd units, relative to the install prefix or absolute")
set(service_in ${PROJECT_SOURCE_DIR}/docs/systemd/tallyrow@.service.in)
# Written straight to where it is installed, so that installs running side
# by side (packages made at once from one build) share no file.
#
# Documentation= names man:tallyrow(1) (and the service man:tallyrow-top(1)),
# which man finds where the page is on its path (the package's /usr).
# Installed under another prefix, the units name the installed pages by
# their paths instead (man reads a page named so),
# so systemd-analyze verify and systemctl help find it there too.
set(man_page_file)
set(man_page_suffix)
if(TALLYROW_HELP2MAN)
  set(man_page_file "${CMAKE_INSTALL_MANDIR}/man1")
  if(TALLYROW_GZIP)
    set(man_page_suffix ".gz")
  endif()
endif()
set(timer_in ${PROJECT_SOURCE_DIR}/docs/systemd/tallyrow@.timer)
install(CODE "
  set(TALLYROW_BINDIR \"\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}\")
  set(unit_dir \"${TALLYROW_SYSTEMD_UNIT_DIR}\")
  if(NOT IS_ABSOLUTE \"\${unit_dir}\")
    set(unit_dir \"\${CMAKE_INSTALL_PREFIX}/\${unit_dir}\")
  endif()
  set(man_page \"${man_page_file}\")
  if(NOT IS_ABSOLUTE \"\${man_page}\")
    set(man_page \"\${CMAKE_INSTALL_PREFIX}/\${man_page}\")
  endif()
  foreach(unit \"${service_in}|tallyrow@.service\" \"${timer_in}|tallyrow@.timer\")
    string(REPLACE \"|\" \";\" unit \"\${unit}\")
    list(GET unit 0 from)
    list(GET unit 1 name)
    set(to \"\$ENV{DESTDIR}\${unit_dir}/\${name}\")
    message(STATUS \"Installing: \${to}\")
    configure_file(\"\${from}\" \"\${to}\" @ONLY)
    if(NOT \"${man_page_file}\" STREQUAL \"\" AND NOT CMAKE_INSTALL_PREFIX STREQUAL \"/usr\")
      file(READ \"\${to}\" text)
      foreach(program tallyrow tallyrow-top)
        string(REPLACE \"man:\${program}(1)\" \"man:\${man_page}/\${program}.1${man_page_suffix}\" text \"\${text}\")
      endforeach()
      file(WRITE \"\${to}\" \"\${text}\")
    endif()
    file(CHMOD \"\${to}\" PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
    list(APPEND CMAKE_INSTALL_MANIFEST_FILES \"\${to}\")
  endforeach()
")
install(FILES ${PROJECT_SOURCE_DIR}/docs/systemd/node-1.env DESTINATION ${CMAKE_INSTALL_DOCDIR}/examples)

# A spelling on the status bar that is kept on purpose (see the file). For
# the Debian package only: cmake --install leaves it out.
install(FILES ${PROJECT_SOURCE_DIR}/docs/package/lintian-overrides
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME tallyrow
        COMPONENT debian EXCLUDE_FROM_ALL)

# Debian package.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tallyrow)
set(CPACK_PACKAGE_VENDOR Tallyrow)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "weekly chart of a BBS's top uploaders, with a chart viewer")
# Every line under 80 columns, as Debian's description rules ask.
string(CONCAT CPACK_PACKAGE_DESCRIPTION
       "tallyrow ranks the users of a TOLVEN BBS by uploaded bytes and writes\n"
       "the weekly chart as a display file with PCBoard colour codes.\n"
       "tallyrow-view shows such a file on a terminal as callers see it, or\n"
       "draws it as a PNG picture, ANSI art or a web page; tallyrow-inspect\n"
       "shows the BBS data the chart is made from as text that rebuilds the\n"
       "same files; tallyrow-top writes top lists by any counter, over all\n"
       "time or a week or month of a recorded history; tallyrow-sample-bbs\n"
       "writes a made-up BBS to try the chart on.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
# Directories 0755 and control files with Debian's permissions.
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
# postinst and postrm make systemd, where it runs, read the units anew after
# an install, a removal and a purge; they enable and start nothing.
set(CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/docs/package/postinst
    ${PROJECT_SOURCE_DIR}/docs/package/postrm)
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(TALLYROW_PACKAGE_MAINTAINER "Tallyrow maintainers <maintainers@tallyrow.invalid>"
    CACHE STRING "Maintainer field of the Debian package")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TALLYROW_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION comm)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
# The package needs the PNG renderer's shared library, libansilove1, and
# tallyrow-top's libsqlite3-0, besides the C and C++ run-time libraries.
# Where dpkg-shlibdeps is at hand it names them all, with the versions the
# programs were linked against.
find_program(TALLYROW_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TALLYROW_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libansilove1 (>= 1.3.1), libsqlite3-0, libc6, libstdc++6, libgcc-s1")
endif()
# The package's file times, and the times in its archives, are the last
# commit's: two packages of one commit are the same bytes.
configure_file(${CMAKE_CURRENT_LIST_DIR}/package_config.cmake.in ${PROJECT_BINARY_DIR}/package/package_config.cmake
               @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/package/package_config.cmake)
# Everything cmake --install puts in place, and the package's own files.
set(CPACK_INSTALL_CMAKE_PROJECTS "${PROJECT_BINARY_DIR};tallyrow;ALL;/" "${PROJECT_BINARY_DIR};tallyrow;debian;/")
include(CPack)
