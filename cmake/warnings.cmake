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
# GCC 12 at -O3 (Release) takes std::string concatenations inlined from libstdc++ for copies of
# absurd sizes that overlap, and warns; GCC 13 no longer does. Those two checks stay on in every
# other build type and compiler.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  add_compile_options($<$<CONFIG:Release>:-Wno-restrict> $<$<CONFIG:Release>:-Wno-stringop-overread>)
endif()
if(INTRO_WERROR)
  add_compile_options(-Werror)
endif()
