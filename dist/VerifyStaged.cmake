# Run by CPack after it has installed the package's files into its staging tree and before it
# packs them: the staged program must draw every picture of the reference, or no package.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/vgaintro")
list(FILTER staged INCLUDE REGEX "/bin/vgaintro$")
if(NOT staged)
  message(FATAL_ERROR "no bin/vgaintro under ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
list(GET staged 0 program)
execute_process(COMMAND "${program}" --verify RESULT_VARIABLE status OUTPUT_VARIABLE line
                OUTPUT_STRIP_TRAILING_WHITESPACE)
message(STATUS "${program} --verify: ${line}")
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the staged program does not draw the reference pictures: ${line}")
endif()
