# Writes the man page of one program with help2man (run by cmake -P from the
# build). Inputs: HELP2MAN, GZIP (may be empty), PROGRAM, NAME, SUMMARY,
# VERSION, INCLUDE (a help2man include file, may be empty), OUTPUT (ends in
# .gz when GZIP is set), TALLYROW_SOURCE (the source tree, for the date).
# The page's date is SOURCE_DATE_EPOCH's, which help2man takes.
include("${CMAKE_CURRENT_LIST_DIR}/source_date_epoch.cmake")
string(REGEX REPLACE "\\.gz$" "" page "${OUTPUT}")
get_filename_component(dir "${page}" DIRECTORY)
file(MAKE_DIRECTORY "${dir}")

# help2man needs both options to answer on standard output with status 0.
set(answers TRUE)
foreach(option --help --version)
  execute_process(COMMAND "${PROGRAM}" ${option} RESULT_VARIABLE status
                  OUTPUT_VARIABLE text ERROR_QUIET TIMEOUT 30)
  if(NOT status EQUAL 0 OR text STREQUAL "")
    set(answers FALSE)
  endif()
endforeach()

if(answers)
  set(include_option)
  if(INCLUDE)
    set(include_option "--include=${INCLUDE}")
  endif()
  execute_process(COMMAND "${HELP2MAN}" --no-info --section=1 --source=Tallyrow
                          "--name=${SUMMARY}" ${include_option} "--output=${page}" "${PROGRAM}"
                  RESULT_VARIABLE status TIMEOUT 60)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "help2man failed for ${NAME}")
  endif()
  # help2man leaves the --help "Exit status:" list as a subsection of the
  # section before it; it belongs at the top of EXIT STATUS, above the
  # include file's words there.
  file(READ "${page}" text)
  string(FIND "${text}" ".SS \"Exit status:\"\n" start)
  string(FIND "${text}" ".SH \"EXIT STATUS\"\n" section)
  if(start GREATER -1 AND section GREATER -1)
    string(LENGTH ".SS \"Exit status:\"\n" heading_length)
    math(EXPR body_start "${start} + ${heading_length}")
    string(SUBSTRING "${text}" ${body_start} -1 rest)
    string(REGEX MATCH "\n\\.S[HS] " next "${rest}")
    string(FIND "${rest}" "${next}" body_length)
    if(NOT next OR body_length EQUAL -1)
      string(LENGTH "${rest}" body_length)
    else()
      math(EXPR body_length "${body_length} + 1")
    endif()
    string(SUBSTRING "${rest}" 0 ${body_length} body)
    math(EXPR block_length "${heading_length} + ${body_length}")
    string(SUBSTRING "${text}" 0 ${start} before)
    math(EXPR after_start "${start} + ${block_length}")
    string(SUBSTRING "${text}" ${after_start} -1 after)
    set(text "${before}${after}")
    string(REPLACE ".SH \"EXIT STATUS\"\n" ".SH \"EXIT STATUS\"\n${body}.PP\n" text "${text}")
    file(WRITE "${page}" "${text}")
  endif()
else()
  # A program without --help yet still gets a page naming it.
  message(WARNING "${NAME} does not answer --help and --version: writing a short man page")
  string(TOUPPER "${NAME}" title)
  string(REPLACE "-" "\\-" roff_name "${NAME}")
  file(WRITE "${page}" ".TH ${title} 1 \"\" \"Tallyrow ${VERSION}\" \"User Commands\"\n"
                       ".SH NAME\n${roff_name} \\- ${SUMMARY}\n"
                       ".SH DESCRIPTION\nSee the Tallyrow README.\n")
endif()

if(GZIP)
  # -n keeps the name and time stamp out, so the page is the same on every build.
  execute_process(COMMAND "${GZIP}" -9 -n -f "${page}" RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "gzip failed for ${page}")
  endif()
endif()
