# The layering of src/, checked from the sources themselves:
#   cmake -DSOURCE_DIR=<src> -P cmake/layering.cmake
# It fails, naming every file and line, when
#   - a core folder (and the platform interfaces it reaches) includes anything but the C and
#     C++ standard library and the project's own headers: no Qt, no POSIX or Linux headers,
#     no PortAudio, hidapi, libsndfile, libsoxr or iconv. That keeps the receive and transmit
#     logic running unchanged in a unit test, a command-line program and the console;
#   - a folder includes the headers of a folder it may not use (the graph below);
#   - a folder includes another folder's headers without linking that folder's library in its
#     CMakeLists.txt, so every library states what it needs;
#   - a folder of src/ has no rule here (a new folder is placed in the graph on purpose).
# Every folder library keeps src/ as its public include directory, so that headers are named
# the same way everywhere ("receive/decoder.h"); this check is what keeps a folder to the
# headers it is allowed, and runs as a ctest test.
#
# The programs (cli/, tools/), the tests and the benchmarks pick backends and are not checked.
# An #include inside a block comment or an #if 0 counts too: the check reads lines, not C++.

cmake_minimum_required(VERSION 3.25)

if(NOT DEFINED SOURCE_DIR)
  get_filename_component(SOURCE_DIR "${CMAKE_CURRENT_LIST_DIR}/../src" ABSOLUTE)
endif()
if(NOT IS_DIRECTORY "${SOURCE_DIR}")
  message(FATAL_ERROR "layering: no source folder ${SOURCE_DIR}")
endif()
get_filename_component(SOURCE_DIR "${SOURCE_DIR}" ABSOLUTE)

# The folders each folder may include besides itself. Only the headers directly in platform/
# are the interfaces; platform/<backend>/ is a folder of its own that only the programs, the
# tests and the station's memory fixture reach.
set(core_folders receive transmit settings loglinks station station/memory console platform)
set(allowed_platform "")
set(allowed_settings platform)
set(allowed_receive platform settings)
set(allowed_transmit platform receive settings)
set(allowed_loglinks platform receive settings)
set(allowed_station platform receive transmit settings loglinks)
# The station on memory controls: what the programs and the tests build their station from.
set(allowed_station/memory station platform platform/memory platform/virtual receive transmit
  settings loglinks)
# The console's logic: the operator's clicks and keys on the station, without Qt.
set(allowed_console station platform receive transmit settings loglinks)
# The keyer library links no other deliverable: the window bus is compiled into it.
set(allowed_kyrolink platform platform/posix)
# Any platform/<backend>/ (memory, posix, virtual, portaudio, sndfile, qt, ...) implements the
# interfaces and wraps its own library; see the rule in folder_rule below.

# Known exceptions: "<file relative to src/>|<included name>|<why it stays for now>". Each one
# is a violation that somebody decided to keep; remove the line when the include goes away.
set(known_exceptions
  "platform/qt/qt_link_timer.h|loglinks/link_timer.h|a backend that implements an interface of a core folder: LinkTimer belongs in platform/ beside PeriodicTimer (or the Qt timer is bound in app/)"
)
# The self-test checks its fixture with none of them, so that none can hide a fault there.
if(IGNORE_KNOWN_EXCEPTIONS)
  set(known_exceptions "")
endif()

set(qt_pattern "^(Q[A-Za-z]|qt|q[a-z0-9_]+\\.h$)")
set(posix_pattern
  "^(unistd|fcntl|pthread|poll|dlfcn|termios|signal|spawn|dirent|sched|semaphore|netdb|pwd|grp|syslog|strings|iconv|langinfo|libgen|glob|fnmatch|wordexp|regex|ftw|mqueue|aio|utime|utmp|ucontext|elf|link|alloca|malloc|execinfo|endian|byteswap|err|error|getopt|paths|poll|resolv|shadow|ifaddrs|nl_types|monetary|search|stropts|tar|termio|ulimit|utmpx|wait)\\.h$|^(sys|linux|asm|asm-generic|bits|netinet|arpa|net|gnu|scsi|mtd|rdma|xen)/|^csignal$")
set(library_pattern
  "^(portaudio|pa_[a-z_]+|hidapi.*|sndfile|sndfile\\.hh|soxr.*|samplerate|alsa/.*|pulse/.*|jack/.*|libusb.*|X11/.*|xcb/.*|wayland.*|gtk.*|glib.*|windows|winuser|winbase|windef|mmsystem|dsound|tchar)(\\.h)?$")
# Compiler intrinsics are not the OS: a DSP stage may vectorise by hand.
set(intrinsics_pattern "^([a-z0-9]*intrin\\.h|arm_neon\\.h)$")
set(standard_headers
  # C++
  algorithm any array atomic barrier bit bitset charconv chrono codecvt compare complex concepts
  condition_variable coroutine deque exception execution expected filesystem format forward_list
  fstream functional future initializer_list iomanip ios iosfwd iostream istream iterator latch
  limits list locale map memory memory_resource mutex new numbers numeric optional ostream print
  queue random ranges ratio regex scoped_allocator semaphore set shared_mutex source_location
  span spanstream sstream stack stacktrace stdexcept stdfloat stop_token streambuf string
  string_view strstream syncstream system_error thread tuple type_traits typeindex typeinfo
  unordered_map unordered_set utility valarray variant vector version
  # the C library through C++
  cassert cctype cerrno cfenv cfloat cinttypes climits clocale cmath csetjmp cstdarg cstddef
  cstdint cstdio cstdlib cstring ctime cuchar cwchar cwctype
  # the C library
  assert.h ctype.h errno.h fenv.h float.h inttypes.h limits.h locale.h math.h setjmp.h stdarg.h
  stddef.h stdint.h stdio.h stdlib.h string.h time.h uchar.h wchar.h wctype.h)

# The folders a folder may include; sets rule_found to FALSE when the folder has none.
function(folder_rule folder out)
  set(rule_found TRUE PARENT_SCOPE)
  if(DEFINED allowed_${folder})
    set(${out} "${allowed_${folder}}" PARENT_SCOPE)
  elseif(folder MATCHES "^platform/[^/]+$")
    set(${out} platform PARENT_SCOPE)
  else()
    set(${out} "" PARENT_SCOPE)
    set(rule_found FALSE PARENT_SCOPE)
  endif()
endfunction()

# Why a system header may not be in a core folder; empty when it may.
function(system_header_fault name out)
  if(name STREQUAL "signal.h" OR name STREQUAL "csignal")
    set(${out} "signal handling, which is the program's and the OS's, not the core's" PARENT_SCOPE)
  elseif(name MATCHES "${qt_pattern}")
    set(${out} "a Qt header: only app/ and platform/qt/ use Qt" PARENT_SCOPE)
  elseif(name MATCHES "${posix_pattern}")
    set(${out} "a POSIX or Linux header: reach the OS through a platform/ interface"
      PARENT_SCOPE)
  elseif(name MATCHES "${library_pattern}")
    set(${out} "a sound, HID or toolkit library header: only its platform/ backend uses it"
      PARENT_SCOPE)
  elseif(name MATCHES "${intrinsics_pattern}")
    set(${out} "" PARENT_SCOPE)
  else()
    list(FIND standard_headers "${name}" at)
    if(at LESS 0)
      set(${out} "not a header of the C or C++ standard library" PARENT_SCOPE)
    else()
      set(${out} "" PARENT_SCOPE)
    endif()
  endif()
endfunction()

set(violations "")
set(used_exceptions "")
macro(report text)
  list(APPEND violations "${text}")
endmacro()

# A violation unless a known exception covers it.
macro(report_include file line name text)
  set(exception_hit FALSE)
  foreach(entry IN LISTS known_exceptions)
    string(REPLACE "|" ";" parts "${entry}")
    list(GET parts 0 exception_file)
    list(GET parts 1 exception_name)
    if(exception_file STREQUAL "${file}" AND exception_name STREQUAL "${name}")
      set(exception_hit TRUE)
      list(APPEND used_exceptions "${entry}")
    endif()
  endforeach()
  if(NOT exception_hit)
    report("src/${file}:${line}: ${text}")
  endif()
endmacro()

file(GLOB_RECURSE sources RELATIVE "${SOURCE_DIR}" LIST_DIRECTORIES FALSE
  "${SOURCE_DIR}/*.h" "${SOURCE_DIR}/*.hpp" "${SOURCE_DIR}/*.hh" "${SOURCE_DIR}/*.cpp"
  "${SOURCE_DIR}/*.cc" "${SOURCE_DIR}/*.c" "${SOURCE_DIR}/*.inl" "${SOURCE_DIR}/*.ipp")
list(SORT sources)

# The project's folders are the directories of src/ that hold sources.
set(folders "")
foreach(file IN LISTS sources)
  get_filename_component(folder "${file}" DIRECTORY)
  if(folder STREQUAL "")
    report("src/${file}: a source directly in src/ belongs to no folder")
    continue()
  endif()
  list(APPEND folders "${folder}")
endforeach()
list(REMOVE_DUPLICATES folders)
list(SORT folders)

set(rules_missing "")
foreach(folder IN LISTS folders)
  folder_rule("${folder}" ignored)
  if(NOT rule_found)
    report("src/${folder}/: no layering rule for this folder (give it one in cmake/layering.cmake)")
    list(APPEND rules_missing "${folder}")
  endif()
endforeach()

foreach(file IN LISTS sources)
  get_filename_component(folder "${file}" DIRECTORY)
  if(folder STREQUAL "" OR folder IN_LIST rules_missing)
    continue()
  endif()
  folder_rule("${folder}" allowed)
  set(is_core FALSE)
  if(folder IN_LIST core_folders)
    set(is_core TRUE)
  endif()

  file(READ "${SOURCE_DIR}/${file}" content)
  # Lines become list items: characters that would split or escape an item go first (no
  # include needs them).
  string(REGEX REPLACE "[][;\\\\\r]" "" content "${content}")
  string(REPLACE "\n" ";" lines "${content}")
  set(number 0)
  foreach(text IN LISTS lines)
    math(EXPR number "${number} + 1")
    if(NOT text MATCHES "^[ \t]*#[ \t]*include[ \t]*([<\"])([^>\"]*)[>\"]")
      continue()
    endif()
    set(delimiter "${CMAKE_MATCH_1}")
    set(name "${CMAKE_MATCH_2}")
    if(delimiter STREQUAL "<")
      set(shown "<${name}>")
    else()
      set(shown "\"${name}\"")
    endif()

    if(name MATCHES "(^|/)\\.\\.?/")
      report_include("${file}" ${number} "${name}"
        "${folder}/ includes ${shown}: name project headers from src/ (\"folder/header.h\")")
      continue()
    endif()

    # The project's own headers: the first part of the name is a folder of src/.
    set(target "")
    if(name MATCHES "^([^/]+)/")
      if(IS_DIRECTORY "${SOURCE_DIR}/${CMAKE_MATCH_1}")
        get_filename_component(target "${name}" DIRECTORY)
      endif()
    elseif(delimiter STREQUAL "\"" AND EXISTS "${SOURCE_DIR}/${folder}/${name}")
      set(target "${folder}")
    endif()

    if(target STREQUAL "")
      if(is_core)
        system_header_fault("${name}" fault)
        if(NOT fault STREQUAL "")
          report_include("${file}" ${number} "${name}" "${folder}/ includes ${shown}: ${fault}")
        endif()
      endif()
      continue()
    endif()

    if(NOT EXISTS "${SOURCE_DIR}/${name}" AND NOT target STREQUAL folder)
      report_include("${file}" ${number} "${name}"
        "${folder}/ includes ${shown}, which is not a header of src/")
      continue()
    endif()
    if(target STREQUAL folder)
      continue()
    endif()
    if(NOT target IN_LIST allowed)
      string(REPLACE ";" ", " shown_allowed "${allowed}")
      if(shown_allowed STREQUAL "")
        set(shown_allowed "none")
      endif()
      report_include("${file}" ${number} "${name}"
        "${folder}/ includes ${shown} of ${target}/, which it may not use (it may use: ${shown_allowed})")
      continue()
    endif()
    # Remember the first include of each used folder for the link check.
    string(REPLACE "/" "_" key "${folder}__${target}")
    if(NOT DEFINED first_use_${key})
      set(first_use_${key} "src/${file}:${number}")
      list(APPEND uses_${folder} "${target}")
    endif()
  endforeach()
endforeach()

# The library of a folder and what its CMakeLists.txt links.
function(folder_library folder name_out links_out)
  set(list_file "${SOURCE_DIR}/${folder}/CMakeLists.txt")
  set(${name_out} "" PARENT_SCOPE)
  set(${links_out} "" PARENT_SCOPE)
  if(NOT EXISTS "${list_file}")
    return()
  endif()
  file(READ "${list_file}" text)
  string(REGEX REPLACE "#[^\n]*" "" text "${text}")
  string(REGEX REPLACE "[ \t\r\n]+" " " text "${text}")
  set(name "")
  if(text MATCHES "sparkwheel_folder_library\\( *([A-Za-z0-9_]+)")
    set(name "${CMAKE_MATCH_1}")
  elseif(text MATCHES "add_library\\( *([A-Za-z0-9_]+)")
    set(name "${CMAKE_MATCH_1}")
  endif()
  set(links "")
  string(REGEX MATCHALL "(target_link_libraries|sparkwheel_folder_library)\\([^)]*\\)" calls
    "${text}")
  foreach(call IN LISTS calls)
    string(REGEX REPLACE "^[a-z_]+\\(|\\)$" "" call "${call}")
    string(REPLACE " " ";" words "${call}")
    list(APPEND links ${words})
  endforeach()
  set(${name_out} "${name}" PARENT_SCOPE)
  set(${links_out} "${links}" PARENT_SCOPE)
endfunction()

foreach(folder IN LISTS folders)
  if(folder IN_LIST rules_missing)
    continue()
  endif()
  if(NOT DEFINED uses_${folder})
    continue()
  endif()
  folder_library("${folder}" library links)
  if(library STREQUAL "")
    report("src/${folder}/: includes other folders but has no CMakeLists.txt naming its library")
    continue()
  endif()
  foreach(target IN LISTS uses_${folder})
    folder_library("${target}" target_library ignored)
    string(REPLACE "/" "_" key "${folder}__${target}")
    if(target_library STREQUAL "")
      report("src/${folder}/CMakeLists.txt: ${folder}/ includes ${target}/ (first at ${first_use_${key}}), which builds no library")
    elseif(NOT target_library IN_LIST links)
      report("src/${folder}/CMakeLists.txt: ${library} does not link ${target_library}, whose headers ${folder}/ includes (first at ${first_use_${key}})")
    endif()
  endforeach()
endforeach()

foreach(entry IN LISTS known_exceptions)
  if(NOT entry IN_LIST used_exceptions)
    message(STATUS "layering: this known exception no longer applies, remove it: ${entry}")
  endif()
endforeach()

list(LENGTH sources checked)
list(LENGTH violations count)
if(count GREATER 0)
  foreach(violation IN LISTS violations)
    message("${violation}")
  endforeach()
  message(FATAL_ERROR "layering: ${count} violation(s) in ${checked} sources of ${SOURCE_DIR}")
endif()
message(STATUS "layering: ${checked} sources of ${SOURCE_DIR} keep their layers")
