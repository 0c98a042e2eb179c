# Runs the font generator on an 8x8 font that renders but is not the CGA font: it must fail,
# say why, and write no table. Arguments: GENERATOR, FONT, OUTPUT.
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${GENERATOR} ${FONT} ${OUTPUT} RESULT_VARIABLE result ERROR_VARIABLE errors)
if(result EQUAL 0)
  message(FATAL_ERROR "the generator accepted ${FONT}")
endif()
if(NOT errors MATCHES "is not the CGA 8x8 font: code 5 renders as 60 F0 60 F0 F0 D0 40 60, not as 38 7C 38 FE FE D6 10 38")
  message(FATAL_ERROR "unexpected message: ${errors}")
endif()
if(EXISTS ${OUTPUT})
  message(FATAL_ERROR "a table was written for a refused font")
endif()
