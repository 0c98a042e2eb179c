# Checks the layers from the #include lines of the sources. The program (effects/, intro/) sees
# only the PC's services in runtime/ and the standard library; runtime/ sees no platform; app/
# puts the parts together but leaves the system's own headers (SDL, libpng, zlib, giflib, FFmpeg,
# termios, POSIX files) to platform/'s backends, each of which sees only its own libraries. A header in angle
# brackets is taken for the standard library when its name has neither a dot nor a slash.
# Last, the effects, the sequence and the text must store through the screen's calls.
# Argument: SOURCE_DIR.
cmake_minimum_required(VERSION 3.25)

# folder | what of ours it may include | the other headers in angle brackets it may include
# (- none). A folder's rule holds for its subfolders that have none of their own. Of ours: a
# folder's own headers (not its subfolders'), "DIR/*" for a folder's subfolders as well, or one
# header by its path. Of the others: regular expressions for the whole name.
set(rules
  "effects|runtime effects|-"
  "intro|runtime effects intro|-"
  "runtime|runtime|-"
  # The seams between the runtime's Host and the backends: no system library of their own.
  "platform|runtime platform|-"
  # Each backend sees the seams and itself, never another backend (the picture's look is shared);
  # only the window sees SDL. The Windows rooms of a backend see the Windows API (windows.h,
  # io.h and their kin).
  "platform/console|runtime platform platform/console|fcntl\\.h poll\\.h sys/.* termios\\.h unistd\\.h windows\\.h shellapi\\.h io\\.h"
  # The look of the picture: integers on the framebuffer and palette, shared by the backends.
  "platform/picture|runtime platform platform/picture|-"
  "platform/display|runtime platform platform/display platform/picture|SDL2/.* X11/.* sys/ipc\\.h sys/shm\\.h"
  # What a signal that ends the process undoes is the console's, registered by the terminal and
  # the output directory.
  "platform/terminal|runtime platform platform/terminal platform/console/exit_signals.h|fcntl\\.h poll\\.h sys/.* termios\\.h unistd\\.h windows\\.h io\\.h"
  # The core recorders reach the FFmpeg ones through their factory alone, loaded by modules/.
  "platform/record|runtime platform platform/record platform/picture platform/record/ffmpeg/video_recorders.h platform/modules/backend_modules.h platform/console/exit_signals.h|png\\.h zlib\\.h isa-l/.* gif_lib\\.h immintrin\\.h dirent\\.h fcntl\\.h sys/.* unistd\\.h windows\\.h bcrypt\\.h io\\.h"
  # They share with the GIF only what is in headers alone: a recording's settings and its frame
  # timeline, so that they still link nothing of platform/record.
  "platform/record/ffmpeg|runtime platform platform/record/ffmpeg platform/picture platform/record/recording_settings.h platform/record/frame_timeline.h|libav[a-z]+/.* libsw[a-z]+/.* fcntl\\.h pthread\\.h sys/.* unistd\\.h windows\\.h io\\.h"
  # The one loader of modules: it sees the tables the window and the FFmpeg module hand out.
  "platform/modules|runtime platform platform/modules platform/display/window_module.h platform/record/ffmpeg/video_module.h|dlfcn\\.h unistd\\.h"
  "platform/web|runtime platform platform/web platform/picture platform/record/checksum_line.h|emscripten\\.h emscripten/.*"
  "platform/study|runtime platform platform/study|-"
  "app|runtime effects intro platform platform/* app|-")

set(folders "")
foreach(rule IN LISTS rules)
  string(REGEX REPLACE "\\|.*" "" folder "${rule}")
  list(APPEND folders ${folder})
endforeach()

set(faults "")
foreach(rule IN LISTS rules)
  string(REPLACE "|" ";" fields "${rule}")
  list(GET fields 0 folder)
  list(GET fields 1 allowed)
  list(GET fields 2 extras)
  string(REPLACE " " ", " allowed_text "${allowed}")
  separate_arguments(allowed)
  separate_arguments(extras)
  file(GLOB_RECURSE sources RELATIVE ${SOURCE_DIR}
       ${SOURCE_DIR}/${folder}/*.h ${SOURCE_DIR}/${folder}/*.cpp)
  if(NOT sources)
    # A folder that moved away must not leave this check with nothing to look at.
    string(APPEND faults "\n  ${folder}/: no sources found")
  endif()
  foreach(source IN LISTS sources)
    # The file belongs to the longest folder with a rule that holds it.
    get_filename_component(directory ${source} DIRECTORY)
    while(NOT directory IN_LIST folders)
      get_filename_component(directory ${directory} DIRECTORY)
    endwhile()
    if(NOT directory STREQUAL folder)
      continue()
    endif()
    file(STRINGS ${SOURCE_DIR}/${source} includes REGEX "^[ \t]*#[ \t]*include")
    foreach(line IN LISTS includes)
      if(NOT line MATCHES "#[ \t]*include[ \t]*([<\"])([^>\"]+)[>\"]")
        string(APPEND faults "\n  ${source}: an include this check cannot read: ${line}")
        continue()
      endif()
      set(name ${CMAKE_MATCH_2})
      if(CMAKE_MATCH_1 STREQUAL "\"")
        get_filename_component(included_directory ${name} DIRECTORY)
        set(permitted FALSE)
        foreach(entry IN LISTS allowed)
          string(REGEX REPLACE "/\\*$" "" tree "${entry}")
          if(entry STREQUAL name OR entry STREQUAL included_directory)
            set(permitted TRUE)
          elseif(NOT tree STREQUAL entry AND included_directory MATCHES "^${tree}/")
            set(permitted TRUE)
          endif()
        endforeach()
        if(NOT permitted)
          string(APPEND faults "\n  ${source}: \"${name}\": ${folder}/ includes only ${allowed_text}")
        endif()
      elseif(name MATCHES "[./]")
        set(permitted FALSE)
        foreach(extra IN LISTS extras)
          if(NOT extra STREQUAL "-" AND name MATCHES "^${extra}$")
            set(permitted TRUE)
          endif()
        endforeach()
        if(NOT permitted)
          string(APPEND faults "\n  ${source}: <${name}> is not the standard library's: ${folder}/ does not include it")
        endif()
      endif()
    endforeach()
  endforeach()
endforeach()

# The screen owns its stores: the effects, the sequence and the text store through Screen's
# calls and never name its segment or a mark of what changed (code only, comments aside).
file(GLOB_RECURSE store_users RELATIVE ${SOURCE_DIR}
     ${SOURCE_DIR}/effects/*.h ${SOURCE_DIR}/effects/*.cpp
     ${SOURCE_DIR}/intro/*.h ${SOURCE_DIR}/intro/*.cpp)
list(APPEND store_users runtime/text.cpp)
foreach(source IN LISTS store_users)
  file(STRINGS ${SOURCE_DIR}/${source} lines)
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "//.*" "" code "${line}")
    if(code MATCHES "(^|[^A-Za-z0-9_])(segment|changed|Mark[A-Za-z0-9_]*)([^A-Za-z0-9_]|$)")
      string(APPEND faults "\n  ${source}: names `${CMAKE_MATCH_2}`: only Screen stores into the segment")
    endif()
  endforeach()
endforeach()

# The run chooses its steps, plain or tabled, in one place of the sequence.
file(GLOB_RECURSE sequence ${SOURCE_DIR}/intro/*.h ${SOURCE_DIR}/intro/*.cpp)
set(choices 0)
foreach(source IN LISTS sequence)
  file(STRINGS ${source} chosen REGEX "referencePath")
  list(LENGTH chosen count)
  math(EXPR choices "${choices} + ${count}")
endforeach()
if(choices GREATER 1)
  string(APPEND faults "\n  intro/: ${choices} lines name referencePath: the run chooses its steps once")
endif()

if(faults)
  message(FATAL_ERROR "Includes that cross the layers, or stores past the screen:${faults}")
endif()
