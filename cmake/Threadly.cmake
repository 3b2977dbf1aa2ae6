# Helpers that keep each module's CMakeLists.txt to one line: a module is every
# .cpp file of its folder and its subfolders (a module groups its files by job),
# built as one static library.

# threadly_module(NAME folder-name DEPS targets...)
# A subfolder with a CMakeLists.txt of its own is a separate target and is left out.
function(threadly_module name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB_RECURSE own_lists CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(own_list ${own_lists})
    get_filename_component(folder ${own_list} DIRECTORY)
    foreach(source ${sources})
      string(FIND "${source}" "${folder}/" at)
      if(at EQUAL 0)
        list(REMOVE_ITEM sources ${source})
      endif()
    endforeach()
  endforeach()
  if(sources)
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
  endif()
endfunction()

# threadly_test_suite(NAME DEPS targets...): every .cpp file of the current folder
# becomes one GoogleTest program, each test registered with CTest.
function(threadly_test_suite name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} threadly_testsupport GTest::gtest GTest::gmock GTest::gtest_main)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  # Engine tests drive the command-line programs.
  foreach(tool threadly-phone threadly-engine threadly-skin threadly-gallery threadly-look ThreadlyApp threadly_assets threadly_skins)
    if(TARGET ${tool})
      add_dependencies(${name} ${tool})
    endif()
  endforeach()
  gtest_discover_tests(${name}
    WORKING_DIRECTORY ${CMAKE_BINARY_DIR}
    PROPERTIES ENVIRONMENT "THREADLY_BIN_DIR=${THREADLY_RUNTIME_DIR};THREADLY_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    DISCOVERY_TIMEOUT 60)
endfunction()

# threadly_fuzzer(NAME SOURCE file DEPS targets...): a libFuzzer target that the
# test run exercises for THREADLY_FUZZ_SECONDS on its seed corpus fuzz/corpus/NAME.
set(THREADLY_FUZZ_SECONDS 30 CACHE STRING "How long each fuzzer runs in the test suite")
function(threadly_fuzzer name)
  cmake_parse_arguments(ARG "" "SOURCE" "DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCE})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS})
  target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  set(corpus ${PROJECT_SOURCE_DIR}/fuzz/corpus/${name})
  set(work ${CMAKE_BINARY_DIR}/fuzz-corpus/${name})
  add_test(NAME fuzz.${name}
    COMMAND ${CMAKE_COMMAND} -E env ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1
            $<TARGET_FILE:${name}> -max_total_time=${THREADLY_FUZZ_SECONDS} -rss_limit_mb=2048
            -malloc_limit_mb=512 -timeout=10 -print_final_stats=1 ${work} ${corpus})
  set_tests_properties(fuzz.${name} PROPERTIES TIMEOUT 300)
  file(MAKE_DIRECTORY ${work})
endfunction()
