# Holds tests/layering.cmake to its rules on the screen's stores and on the one choice of steps:
# on a copy of the sources with one line put into one file, the check must fail for each fault,
# and pass for a comment that only mentions the segment. Arguments: SOURCE_DIR, WORK_DIR.
cmake_minimum_required(VERSION 3.25)

# file | line put in | whether the check must fail
# (The lines need not compile, and hold no semicolon, which would split the case.)
set(cases
  "effects/sparks.cpp|auto& bytes = screen.segment|fail"
  "intro/run_intro.cpp|screen.changed.MarkAll()|fail"
  "runtime/text.cpp|lines.MarkLine(3)|fail"
  "intro/scroller.cpp|if (pc.settings.referencePath) DrawPlain()|fail"
  "effects/title_card.h|// stores into the segment through the screen|pass")

set(problems "")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 file)
  list(GET fields 1 inserted)
  list(GET fields 2 outcome)
  file(REMOVE_RECURSE ${WORK_DIR})
  foreach(folder app effects intro platform runtime)
    file(COPY ${SOURCE_DIR}/${folder} DESTINATION ${WORK_DIR})
  endforeach()
  file(APPEND ${WORK_DIR}/${file} "${inserted}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${WORK_DIR} -P ${SOURCE_DIR}/tests/layering.cmake
                  RESULT_VARIABLE result ERROR_VARIABLE output OUTPUT_QUIET)
  if(outcome STREQUAL "fail" AND (result EQUAL 0 OR NOT output MATCHES "${file}: names|referencePath"))
    string(APPEND problems "\n  ${file}: '${inserted}' was not caught")
  elseif(outcome STREQUAL "pass" AND NOT result EQUAL 0)
    string(APPEND problems "\n  ${file}: '${inserted}' was refused:\n${output}")
  endif()
endforeach()
file(REMOVE_RECURSE ${WORK_DIR})
if(problems)
  message(FATAL_ERROR "The layering check missed its faults:${problems}")
endif()
