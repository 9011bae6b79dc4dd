# Helpers that keep each folder's CMakeLists short: a folder's library is every .cpp in it,
# and every *_test.cpp of a tests folder is its own executable, so one unfinished test never
# holds the others back.

# sparkwheel_folder_library(<target> [SHARED|STATIC] LINKS <libs...>)
function(sparkwheel_folder_library target)
  cmake_parse_arguments(ARG "SHARED" "" "LINKS;PUBLIC_LINKS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    # A folder with headers only so far.
    add_library(${target} INTERFACE)
    target_include_directories(${target} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${target} INTERFACE ${ARG_PUBLIC_LINKS} ${ARG_LINKS})
    return()
  endif()
  if(ARG_SHARED)
    add_library(${target} SHARED ${sources})
  else()
    add_library(${target} STATIC ${sources})
  endif()
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PUBLIC ${ARG_PUBLIC_LINKS} PRIVATE ${ARG_LINKS})
  sparkwheel_warnings(${target})
endfunction()

# sparkwheel_folder_tests(LINKS <libs...> [LABELS <labels...>])
# Each <name>_test.cpp becomes the executable <folder>_<name>_test. A test file whose name
# ends in _threaded_test.cpp is labelled "<folder>-threaded" and runs under ThreadSanitizer too.
function(sparkwheel_folder_tests)
  cmake_parse_arguments(ARG "" "" "LINKS" ${ARGN})
  get_filename_component(folder ${CMAKE_CURRENT_SOURCE_DIR} NAME)
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*_test.cpp)
  file(GLOB support CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/support/*.cpp)
  foreach(test_source ${tests})
    get_filename_component(name ${test_source} NAME_WE)
    set(target ${folder}_${name})
    add_executable(${target} ${test_source} ${support})
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
    target_link_libraries(${target} PRIVATE ${ARG_LINKS} GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
    target_compile_definitions(${target} PRIVATE
      SPARKWHEEL_SOURCE_DIR="${PROJECT_SOURCE_DIR}" SPARKWHEEL_BINARY_DIR="${PROJECT_BINARY_DIR}")
    sparkwheel_warnings(${target})
    # One label per test (a list does not survive the discovery script); ctest matches labels
    # as regular expressions, so "-L threaded" picks every <folder>-threaded test.
    set(label ${folder})
    if(name MATCHES "_threaded_test$")
      set(label ${folder}-threaded)
    endif()
    gtest_discover_tests(${target} PROPERTIES LABELS ${label} DISCOVERY_TIMEOUT 60)
  endforeach()
endfunction()
