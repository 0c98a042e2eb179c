# The web build, included by the top-level CMakeLists.txt under emscripten once the program
# (runtime, effects, intro_sequence) and the scripted keys are defined. It makes the page's
# module (intro.js and intro.wasm), assembles the site in ${CMAKE_BINARY_DIR}/site, and builds
# the number tests and a whole headless run for Node.

# emscripten's optimizer runs in Node at link time and needs Debian's module folder, which a
# Node not from Debian does not search.
if(EXISTS /usr/share/nodejs)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

add_library(app_options STATIC app/options.cpp)
target_link_libraries(app_options PUBLIC runtime platform)

# The program is suspended (Asyncify) wherever it waits: a sleep is a wait for the browser's
# next frame. No file system: nothing is read or written but the page. The memory holds study
# mode's kept run (265 pictures, 17 MB) besides the program.
add_executable(intro_web app/web_main.cpp)
target_link_libraries(intro_web PRIVATE app_options intro_sequence platform_web platform_study)
set_target_properties(intro_web PROPERTIES OUTPUT_NAME intro SUFFIX .js)
target_link_options(intro_web PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 -sENVIRONMENT=web -sFILESYSTEM=0
  -sINITIAL_MEMORY=41943040 -sALLOW_MEMORY_GROWTH=0
  # Smaller: the compact allocator, no setjmp, only the arguments taken from the page's Module,
  # and the JavaScript of today's browsers.
  -sMALLOC=emmalloc -sSUPPORT_LONGJMP=0 "-sINCOMING_MODULE_JS_API=['arguments']"
  -sDYNAMIC_EXECUTION=0 -sTEXTDECODER=2 -sSUPPORT_ERRNO=0 -sPOLYFILL=0
  # Code that never runs while the program waits needs no unwinding: the parsing of the
  # options before the run, text formatting, string and vector growth, the exception runtime.
  "-sASYNCIFY_REMOVE=['app::*','platform::ParseScriptedKey*','printf_core','fmt_fp','pop_arg','out','pad','fwrite','__fwritex','std::__2::basic_string*','std::__2::vector*','std::__2::__vector_base*','__cxxabiv1::*','__cxa_can_catch','__cxa_is_pointer_type','runtime::RunErrorAddress*','platform::study::ComputeRun*','platform::study::KeptRun*','platform::study::StudyKeys*']"
  --pre-js ${CMAKE_SOURCE_DIR}/web/page.js)

# Size against speed, outside debug builds: the number unit at -O2, the effects and the
# sequence at -Os (at -O2 or -O3 their inlined arithmetic takes the module past the page's
# budget, and a frame is no faster), the module linked at -Os.
set(optimized $<NOT:$<CONFIG:Debug>>)
target_compile_options(runtime PRIVATE $<${optimized}:-O2>)
target_compile_options(effects PRIVATE $<${optimized}:-Os>)
target_compile_options(intro_sequence PRIVATE $<${optimized}:-Os>)
target_link_options(intro_web PRIVATE $<${optimized}:-Os>)
set_property(TARGET intro_web APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/page.js)

set(WEB_SITE ${CMAKE_BINARY_DIR}/site)
add_custom_target(web_site ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${CMAKE_SOURCE_DIR}/web/index.html
          $<TARGET_FILE:intro_web> $<TARGET_FILE_DIR:intro_web>/intro.wasm ${WEB_SITE}
  DEPENDS intro_web ${CMAKE_SOURCE_DIR}/web/index.html
  COMMENT "Assembling the web site in ${WEB_SITE}")

if(INTRO_BUILD_TESTS)
  enable_testing()
  include(GoogleTest)
  # The page, its script and its module load in a blink: together under 270 KB, uncompressed
  # (study mode's player, keys, kept run and controls take 19 KB of it).
  add_test(NAME web_site.UnderTheSizeBudget
    COMMAND ${CMAKE_COMMAND} -DSITE=${WEB_SITE} -DLIMIT=270000 -P ${CMAKE_SOURCE_DIR}/cmake/WebSiteSize.cmake)
  # GoogleTest from Debian's sources, built with em++; not our code, so without our warnings.
  set(GTEST_SOURCE /usr/src/googletest/googletest)
  add_library(gtest_web STATIC ${GTEST_SOURCE}/src/gtest-all.cc ${GTEST_SOURCE}/src/gtest_main.cc)
  target_include_directories(gtest_web SYSTEM PUBLIC ${GTEST_SOURCE}/include PRIVATE ${GTEST_SOURCE})
  target_compile_options(gtest_web PRIVATE -w)

  # Under Node, with the machine's files (the expected checksums are read from the source tree).
  set(node_test_options -sNODERAWFS=1 -sENVIRONMENT=node -sALLOW_MEMORY_GROWTH=1 -sEXIT_RUNTIME=1
                        -sWASM_ASYNC_COMPILATION=0)

  add_executable(runtime_tests ${RUNTIME_TEST_SOURCES})
  target_link_libraries(runtime_tests PRIVATE runtime gtest_web)

  add_executable(soft_extended_tests tests/soft_extended_differential_tests.cpp)
  target_link_libraries(soft_extended_tests PRIVATE runtime gtest_web)

  add_executable(web_run_tests tests/web_run_tests.cpp)
  target_link_libraries(web_run_tests PRIVATE intro_sequence platform_web gtest_web)
  target_compile_definitions(web_run_tests PRIVATE INTRO_SOURCE_DIR="${CMAKE_SOURCE_DIR}")

  foreach(test runtime_tests soft_extended_tests web_run_tests)
    target_link_options(${test} PRIVATE ${node_test_options})
    gtest_discover_tests(${test} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)
  endforeach()
endif()
