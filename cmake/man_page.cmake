# Writes the man page of one program with help2man (run by cmake -P from the
# build). Inputs: HELP2MAN, GZIP (may be empty), PROGRAM, NAME, SUMMARY,
# VERSION, INCLUDE (a help2man include file, may be empty), OUTPUT (ends in
# .gz when GZIP is set).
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
