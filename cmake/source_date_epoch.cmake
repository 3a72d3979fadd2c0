# Sets ENV{SOURCE_DATE_EPOCH}, the time every dated thing of a build and a
# package carries (man page dates, file times in the package), unless the
# caller set it: the time of the last commit of the checkout in
# TALLYROW_SOURCE, else (a tree without git) the date of the changelog's
# newest entry. Two builds of one commit then give the same bytes.
# Included by man_page.cmake (script mode) and by CPack (package_config.cmake).
if(NOT DEFINED ENV{SOURCE_DATE_EPOCH} OR "$ENV{SOURCE_DATE_EPOCH}" STREQUAL "")
  set(epoch "")
  find_program(TALLYROW_GIT git)
  if(TALLYROW_GIT AND EXISTS "${TALLYROW_SOURCE}/.git")
    execute_process(COMMAND "${TALLYROW_GIT}" -C "${TALLYROW_SOURCE}" log -1 --format=%ct
                    OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      set(epoch "")
    endif()
  endif()
  if(epoch STREQUAL "" AND EXISTS "${TALLYROW_SOURCE}/changelog")
    file(STRINGS "${TALLYROW_SOURCE}/changelog" trailer REGEX "^ -- .*  " LIMIT_COUNT 1)
    string(REGEX REPLACE "^ -- .*  " "" date "${trailer}")
    execute_process(COMMAND date -u -d "${date}" +%s OUTPUT_VARIABLE epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                    ERROR_QUIET)
  endif()
  if(NOT epoch STREQUAL "")
    set(ENV{SOURCE_DATE_EPOCH} "${epoch}")
  endif()
endif()
