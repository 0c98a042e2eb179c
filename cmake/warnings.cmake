# The warnings our own code is built with, and -Werror when INTRO_WERROR is on (CI turns it on).
# The top-level build includes this after its third-party targets, so only our targets get them;
# tools/ includes it when it is built as a project of its own.
option(INTRO_WERROR "Treat warnings in our own code as errors" OFF)
add_compile_options(-Wall -Wextra -Wconversion -Wfloat-conversion -Wshadow
                    $<$<COMPILE_LANGUAGE:CXX>:-Wold-style-cast>)
# Clang's -Wconversion also covers sign changes (every int used as an index); GCC's does not
# in C++. Both compilers check the same set.
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  add_compile_options(-Wno-sign-conversion)
endif()
if(INTRO_WERROR)
  add_compile_options(-Werror)
endif()
