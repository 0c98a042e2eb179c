# debian_packages_of(VAR lib...): the Debian packages that hold the libraries a module links
# (the files the development links point to), for the message that says what to install when
# one is missing. Where dpkg does not know a file, its own name stands in.
function(debian_packages_of variable)
  set(packages "")
  foreach(library IN LISTS ARGN)
    file(REAL_PATH "${library}" resolved)
    get_filename_component(name "${resolved}" NAME)
    execute_process(COMMAND dpkg-query -S "${resolved}" OUTPUT_VARIABLE owner
                    ERROR_QUIET RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed OR owner STREQUAL "")
      # The path may be known to dpkg by /lib rather than /usr/lib (merged /usr).
      string(REGEX REPLACE "^/usr/lib/" "/lib/" alternative "${resolved}")
      execute_process(COMMAND dpkg-query -S "${alternative}" OUTPUT_VARIABLE owner
                      ERROR_QUIET RESULT_VARIABLE failed OUTPUT_STRIP_TRAILING_WHITESPACE)
    endif()
    if(failed OR owner STREQUAL "")
      list(APPEND packages ${name})
    else()
      string(REGEX REPLACE "[:,].*" "" owner "${owner}")
      list(APPEND packages ${owner})
    endif()
  endforeach()
  list(REMOVE_DUPLICATES packages)
  list(JOIN packages " " packages)
  set(${variable} "${packages}" PARENT_SCOPE)
endfunction()
