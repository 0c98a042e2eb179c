# The web build's whole-run benchmark (bench/web_run_bench.cpp), built only on request by
# bench/web_run: one module for Node and one single-file module for a page in Chromium, both
# from the same libraries, compiled and linked as the page's module is (with its unwinding for
# the waits, though a headless run never waits).
foreach(environment node web)
  add_executable(web_run_bench_${environment} EXCLUDE_FROM_ALL bench/web_run_bench.cpp)
  target_link_libraries(web_run_bench_${environment} PRIVATE intro_sequence platform_web)
  target_link_options(web_run_bench_${environment} PRIVATE
    ${WEB_ASYNCIFY_OPTIONS} -sENVIRONMENT=${environment} -sFILESYSTEM=0 -sINITIAL_MEMORY=16777216
    -sMALLOC=emmalloc
    $<$<NOT:$<CONFIG:Debug>>:-Oz>)
endforeach()
target_link_options(web_run_bench_node PRIVATE -sWASM_ASYNC_COMPILATION=0)
target_link_options(web_run_bench_web PRIVATE -sSINGLE_FILE=1)
