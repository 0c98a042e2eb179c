# The web build, included by the top-level CMakeLists.txt under emscripten once the program
# (runtime, effects, intro_sequence) and the page's library (platform/web/) are defined. It
# makes the page's module (intro.js and intro.wasm), assembles the site in
# ${CMAKE_BINARY_DIR}/site with the preview picture that the native program makes, writes the
# same page as one file that needs no server, and builds the number tests and a whole headless
# run for Node.

# emscripten's optimizer runs in Node at link time and needs Debian's module folder, which a
# Node not from Debian does not search.
if(EXISTS /usr/share/nodejs)
  set(CMAKE_CXX_LINKER_LAUNCHER ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs)
endif()

add_library(app_options STATIC app/options.cpp)
target_link_libraries(app_options PUBLIC runtime platform)

# The program is suspended (Asyncify) wherever it waits: a sleep is a wait for the browser's
# next frame. Code that never runs while the program waits needs no unwinding, which would
# slow it and take room: text formatting, the C++ library (none of it calls back into the
# program here), the screen's stores and the text drawn on it (the console it writes to when
# it is not the screen, and the page's hooks it tells the text to, never wait), the checksum
# lines and the exception runtime; in the page also the parsing of the options and the key
# script before the run, quoting and study mode's kept run. The whole-run benchmark is linked
# with the same.
set(never_waits "'printf_core','fmt_fp','pop_arg','out','pad','fwrite','__fwritex','snprintf','std::*','__cxxabiv1::*','__cxa_can_catch','__cxa_is_pointer_type','runtime::Screen::*','runtime::WriteTextLine*','runtime::AnnounceText*','runtime::RunErrorAddress*'")
set(WEB_ASYNCIFY_OPTIONS -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536
                         "-sASYNCIFY_REMOVE=[${never_waits}]")
set(page_never_waits "'app::*','platform::ParseMoment*','platform::(anonymous namespace)::AddKey*','platform::(anonymous namespace)::ScanCodesOf*','platform::KeyScript::KeyScript*','platform::Quoted*','platform::record::*','platform::study::ComputeRun*','platform::study::KeptRun*','platform::study::StudyKeys*'")
# No file system: nothing is read or written but the page. The memory holds study mode's kept
# run (265 pictures, 17 MB) besides the program.
add_executable(intro_web app/web_main.cpp)
target_link_libraries(intro_web PRIVATE app_options intro_sequence platform_web platform_study)
set_target_properties(intro_web PROPERTIES OUTPUT_NAME intro SUFFIX .js)
target_link_options(intro_web PRIVATE
  -sASYNCIFY -sASYNCIFY_STACK_SIZE=65536 "-sASYNCIFY_REMOVE=[${page_never_waits},${never_waits}]"
  -sENVIRONMENT=web -sFILESYSTEM=0
  -sINITIAL_MEMORY=41943040 -sALLOW_MEMORY_GROWTH=0
  # Smaller: the compact allocator, no setjmp, only the arguments taken from the page's Module,
  # and the JavaScript of today's browsers.
  -sMALLOC=emmalloc -sSUPPORT_LONGJMP=0 "-sINCOMING_MODULE_JS_API=['arguments','noInitialRun','wasmBinary']"
  -sDYNAMIC_EXECUTION=0 -sTEXTDECODER=2 -sSUPPORT_ERRNO=0 -sPOLYFILL=0
  --pre-js ${CMAKE_SOURCE_DIR}/web/page.js)

# Size against speed, outside debug builds. What runs for every pixel, every spark or every
# frame is compiled at -O2, where the software extended type's operations inline into the
# loops: the number unit, the fountains, the flame and torch, the palette, the scroller and
# the text it draws. The extended plot of a spark's disc (the quick plot leaves nothing to it
# in the intro's run; at -O2 it takes 13 KB more), the title card (drawn once), the sequence's
# table of steps, the options, the run's start and end and the page's own code are compiled
# at -Os, and the module is linked at -Oz.
# emcc takes any -Os on a command line as "no inlining" (-fno-inline-functions) whatever -O
# follows, so a file is made smaller by adding -Os to it, never larger by adding -O2.
set(optimized $<NOT:$<CONFIG:Debug>>)
target_compile_options(runtime PRIVATE $<${optimized}:-O2>)
target_compile_options(effects PRIVATE $<${optimized}:-O2>)
target_compile_options(intro_sequence PRIVATE $<${optimized}:-O2>)
set_source_files_properties(effects/title_card.cpp
  intro/run_intro.cpp app/options.cpp app/web_main.cpp runtime/keyboard.cpp
  runtime/pause_and_keys.cpp runtime/program.cpp runtime/run_error.cpp
  runtime/default_palette.cpp effects/spark_plot.cpp
  PROPERTIES COMPILE_OPTIONS $<${optimized}:-Os>)
# The page's own code, study mode's player and the platform's seams run once a frame at most.
foreach(library platform platform_web platform_study)
  target_compile_options(${library} PRIVATE $<${optimized}:-Os>)
endforeach()
target_link_options(intro_web PRIVATE $<${optimized}:-Oz>)
set_property(TARGET intro_web APPEND PROPERTY LINK_DEPENDS ${CMAKE_SOURCE_DIR}/web/page.js)

# --- The page: what it says of itself comes from the build (the project's name and version),
# and where it links to from the cache.
set(INTRO_SOURCE_URL "" CACHE STRING "Where the program's source is published: the page's caption links to it")
set(INTRO_PAGE_URL "" CACHE STRING
    "Where the page is published, ending in /: link previews then get the preview picture's whole address")
function(html_escaped out text)
  string(REPLACE "&" "&amp;" text "${text}")
  string(REPLACE "\"" "&quot;" text "${text}")
  string(REPLACE "<" "&lt;" text "${text}")
  string(REPLACE ">" "&gt;" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()
set(PAGE_NAME ${PROJECT_NAME})
set(PAGE_VERSION ${PROJECT_VERSION})
set(PAGE_DESCRIPTION "A VGA intro, re-created exactly: the rings, torch, flame, sparks and scroller of a \
320×200 MS-DOS intro, pixel for pixel.")
# The preview of a shared link: the title card at 1600x1200, square pixels, next to the page.
set(PREVIEW_WIDTH 1600)
set(PREVIEW_HEIGHT 1200)
html_escaped(page_url "${INTRO_PAGE_URL}")
set(PREVIEW_URL "${page_url}preview.png")
set(PAGE_URL_TAG "")
if(INTRO_PAGE_URL)
  set(PAGE_URL_TAG "<meta property=\"og:url\" content=\"${page_url}\">\n")
endif()
set(PAGE_SOURCE_LINK "")
if(INTRO_SOURCE_URL)
  html_escaped(source_url "${INTRO_SOURCE_URL}")
  set(PAGE_SOURCE_LINK " · <a href=\"${source_url}\">source</a>")
endif()
set(WEB_PAGE ${CMAKE_BINARY_DIR}/page/index.html)
configure_file(${CMAKE_SOURCE_DIR}/web/index.html ${WEB_PAGE} @ONLY)

include(ExternalProject)
# --- The native program, for the build machine, which draws the preview picture: one that is
# built already, or a build of its own from this source tree (the program alone, no tests).
set(INTRO_NATIVE_PROGRAM "" CACHE FILEPATH "The program built for the build machine (default: build one)")
if(INTRO_NATIVE_PROGRAM)
  set(native_program ${INTRO_NATIVE_PROGRAM})
  set(native_program_depends ${INTRO_NATIVE_PROGRAM})
else()
  set(native_dir ${CMAKE_BINARY_DIR}/native)
  # The program's target is named for the project.
  set(native_program ${native_dir}/${PROJECT_NAME})
  # Under make, the program's build shares the jobs of the outer one.
  if(CMAKE_GENERATOR MATCHES "Makefiles")
    set(native_build $(MAKE) ${PROJECT_NAME})
  else()
    set(native_build ${CMAKE_COMMAND} --build <BINARY_DIR> --target ${PROJECT_NAME})
  endif()
  ExternalProject_Add(native_program
    SOURCE_DIR ${CMAKE_SOURCE_DIR}
    BINARY_DIR ${native_dir}
    CONFIGURE_COMMAND ${CMAKE_COMMAND} -E env --unset=CC --unset=CXX --unset=CXXFLAGS --unset=LDFLAGS
                      --unset=PKG_CONFIG_LIBDIR --unset=PKG_CONFIG_PATH --unset=PKG_CONFIG_SYSROOT_DIR
                      ${CMAKE_COMMAND} -S <SOURCE_DIR> -B <BINARY_DIR> -G ${CMAKE_GENERATOR}
                      -DCMAKE_BUILD_TYPE=Release -DINTRO_BUILD_TESTS=OFF -DINTRO_WERROR=${INTRO_WERROR}
    BUILD_COMMAND ${native_build}
    INSTALL_COMMAND ""
    BUILD_ALWAYS ON
    BUILD_BYPRODUCTS ${native_program})
  set(native_program_depends native_program ${native_program})
endif()
# Headless and unpaced, the console taken as the screen so that the note is drawn on the card.
set(WEB_PREVIEW ${CMAKE_BINARY_DIR}/page/preview.png)
add_custom_command(
  OUTPUT ${WEB_PREVIEW}
  COMMAND ${native_program} --video=none --unpaced --console=terminal
          --screenshot=title:${WEB_PREVIEW} --screenshot-aspect
  DEPENDS ${native_program_depends}
  COMMENT "Drawing the page's preview picture")

set(WEB_SITE ${CMAKE_BINARY_DIR}/site)
add_custom_target(web_site ALL
  COMMAND ${CMAKE_COMMAND} -E make_directory ${WEB_SITE}
  COMMAND ${CMAKE_COMMAND} -E copy_if_different ${WEB_PAGE} ${WEB_PREVIEW}
          $<TARGET_FILE:intro_web> $<TARGET_FILE_DIR:intro_web>/intro.wasm ${WEB_SITE}
  DEPENDS intro_web ${WEB_PAGE} ${WEB_PREVIEW}
  COMMENT "Assembling the web site in ${WEB_SITE}")

# The same page as one file, the module inside it, to open from a disk without a server. The
# file's name stays put when the program's does not.
set(WEB_SINGLE_FILE ${CMAKE_BINARY_DIR}/vgaintro.html)
find_program(NODE_EXECUTABLE node REQUIRED)
add_custom_command(
  OUTPUT ${WEB_SINGLE_FILE}
  COMMAND ${NODE_EXECUTABLE} ${CMAKE_SOURCE_DIR}/web/single_file.mjs ${WEB_PAGE} $<TARGET_FILE:intro_web>
          $<TARGET_FILE_DIR:intro_web>/intro.wasm ${WEB_SINGLE_FILE}
  DEPENDS intro_web ${WEB_PAGE} ${CMAKE_SOURCE_DIR}/web/single_file.mjs
  COMMENT "Writing the page as one file, ${WEB_SINGLE_FILE}")
add_custom_target(web_single_file ALL DEPENDS ${WEB_SINGLE_FILE})

if(INTRO_BUILD_TESTS)
  enable_testing()
  include(GoogleTest)
  # The page, its script and its module load in a blink: together under 300 KB, uncompressed, with the study controls and the CRT look.
  add_test(NAME web_site.UnderTheSizeBudget
    COMMAND ${CMAKE_COMMAND} -DSITE=${WEB_SITE} -DLIMIT=300000 -P ${CMAKE_SOURCE_DIR}/cmake/WebSiteSize.cmake)
  # The page as one file, the module in base64 inside it: under 400 KB.
  add_test(NAME web_single_file.UnderTheSizeBudget
    COMMAND ${CMAKE_COMMAND} -DSITE=${CMAKE_BINARY_DIR} -DFILES=vgaintro.html -DLIMIT=400000
            -P ${CMAKE_SOURCE_DIR}/cmake/WebSiteSize.cmake)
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
