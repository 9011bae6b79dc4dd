# Runs the layering check on the fixture tree, which holds one fault per file, and fails unless
# the check fails naming each of them and nothing else (the fixture's clean files, a backend's
# OS headers and a commented-out include stay unreported).
#   cmake -DCHECK=<cmake/layering.cmake> -DFIXTURE=<tests/layering/fixture/src> -P self_test.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${FIXTURE} -DIGNORE_KNOWN_EXCEPTIONS=ON -P ${CHECK}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
message("${output}")
if(result EQUAL 0)
  message(FATAL_ERROR "the layering check accepted a tree full of faults")
endif()

# "<where>|<what the message names>"
set(expected
  "src/receive/os_call.cpp:1:|<unistd.h>: a POSIX or Linux header"
  "src/receive/toolkit_pane.h:3:|<QString>: a Qt header"
  "src/receive/signal_handler.cpp:1:|<csignal>: signal handling"
  "src/receive/uses_backend.cpp:1:|of platform/posix/, which it may not use"
  "src/receive/upward.cpp:1:|of transmit/, which it may not use"
  "src/receive/bypass.cpp:8:|\"../settings/fake_store.h\": name project headers from src/"
  "src/receive/missing_header.cpp:1:|which is not a header of src/"
  "src/settings/file_lock.cpp:1:|<sys/file.h>: a POSIX or Linux header"
  "src/transmit/fake_engine.h:3:|<portaudio.h>: a sound, HID or toolkit library header"
  "src/loglinks/hid_probe.cpp:1:|<hidapi/hidapi.h>: a sound, HID or toolkit library header"
  "src/station/wiring.cpp:1:|<QtCore/QObject>: a Qt header"
  "src/station/non_standard.cpp:1:|<boost/asio.hpp>: not a header of the C or C++ standard"
  "src/platform/threads.h:3:|<pthread.h>: a POSIX or Linux header"
  "src/platform/posix/other_backend.cpp:1:|of platform/memory/, which it may not use"
  "src/loglinks/CMakeLists.txt:|sw_loglinks does not link sw_settings"
  "src/mystery/:|no layering rule for this folder")

set(missing 0)
foreach(entry IN LISTS expected)
  string(REPLACE "|" ";" parts "${entry}")
  list(GET parts 0 where)
  list(GET parts 1 what)
  string(FIND "${output}" "${where} " at)
  if(at LESS 0)
    message("not reported: ${where} ${what}")
    math(EXPR missing "${missing} + 1")
    continue()
  endif()
  string(SUBSTRING "${output}" ${at} -1 rest)
  string(FIND "${rest}" "\n" end)
  string(SUBSTRING "${rest}" 0 ${end} reported)
  string(FIND "${reported}" "${what}" hit)
  if(hit LESS 0)
    message("reported for the wrong reason: ${reported}\n  expected: ${what}")
    math(EXPR missing "${missing} + 1")
  endif()
endforeach()

list(LENGTH expected count)
if(NOT output MATCHES "layering: ${count} violation\\(s\\)")
  message("the check reported another number of violations than the ${count} faults of the fixture")
  math(EXPR missing "${missing} + 1")
endif()
if(missing GREATER 0)
  message(FATAL_ERROR "the layering check missed or misnamed ${missing} fault(s) of the fixture")
endif()
