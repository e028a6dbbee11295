# How a module folder becomes a library with its tests and benchmarks.
#
# Every .cpp below the folder belongs to the library, except:
#   *_test.cpp   tests (one GoogleTest program per module)
#   *_bench.cpp  Google Benchmark programs (native build only)
#   *_win.cpp, *_win_test.cpp      Windows build only
#   *_posix.cpp, *_posix_test.cpp  native build only
#   main.cpp     a program's entry point, never part of the library
include_guard(GLOBAL)

set(GRAZELING_WARNINGS -Wall -Wextra -Werror -Wno-missing-field-initializers)

function(grazeling_platform_filter out)
  set(kept "")
  foreach(f ${ARGN})
    if(f MATCHES "_win(_test|_bench)?\\.cpp$" AND NOT WIN32)
      continue()
    endif()
    if(f MATCHES "_posix(_test|_bench)?\\.cpp$" AND WIN32)
      continue()
    endif()
    list(APPEND kept ${f})
  endforeach()
  set(${out} ${kept} PARENT_SCOPE)
endfunction()

# grazeling_module(<target> DIR <folder> [LINK libs...] [TEST_LINK libs...] [EXTRA_SOURCES gen.cpp...]
#                  [TEST_FIXTURES fixture] [TEST_LAUNCHER command...])
# TEST_FIXTURES: a ctest fixture every test of the module requires (e.g. local test servers).
# TEST_LAUNCHER: a command the test program runs under, discovery included (empty: none).
function(grazeling_module target)
  cmake_parse_arguments(M "" "DIR;TEST_FIXTURES" "LINK;TEST_LINK;EXTRA_SOURCES;TEST_LAUNCHER" ${ARGN})
  file(GLOB_RECURSE all CONFIGURE_DEPENDS ${M_DIR}/*.cpp)
  grazeling_platform_filter(all ${all})
  set(srcs "")
  set(tests "")
  set(benches "")
  foreach(f ${all})
    get_filename_component(name ${f} NAME)
    if(name MATCHES "_test\\.cpp$")
      list(APPEND tests ${f})
    elseif(name MATCHES "_bench\\.cpp$")
      list(APPEND benches ${f})
    elseif(name STREQUAL "main.cpp")
      continue()
    else()
      list(APPEND srcs ${f})
    endif()
  endforeach()

  if(srcs OR M_EXTRA_SOURCES)
    add_library(${target} STATIC ${srcs} ${M_EXTRA_SOURCES})
    set(scope PUBLIC)
    target_compile_options(${target} PRIVATE ${GRAZELING_WARNINGS})
    set_target_properties(${target} PROPERTIES LINKER_LANGUAGE CXX)
  else()
    # A module that so far has only headers.
    add_library(${target} INTERFACE)
    set(scope INTERFACE)
  endif()
  target_include_directories(${target} ${scope} ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  target_link_libraries(${target} ${scope} grazeling::headers ${M_LINK})
  if(WIN32)
    target_compile_definitions(${target} ${scope}
      _WIN32_WINNT=0x0A00 WINVER=0x0A00 UNICODE _UNICODE NOMINMAX WIN32_LEAN_AND_MEAN)
  endif()

  if(tests)
    add_executable(${target}_tests ${tests})
    target_compile_options(${target}_tests PRIVATE ${GRAZELING_WARNINGS})
    target_link_libraries(${target}_tests PRIVATE ${target} ${M_TEST_LINK} GTest::gmock GTest::gtest_main)
    set(fixture_properties "")
    if(M_TEST_FIXTURES)
      set(fixture_properties FIXTURES_REQUIRED ${M_TEST_FIXTURES})
    endif()
    if(M_TEST_LAUNCHER)
      set_target_properties(${target}_tests PROPERTIES CROSSCOMPILING_EMULATOR "${M_TEST_LAUNCHER}")
    endif()
    # Discovered when ctest runs, so the Windows build needs no Wine while compiling.
    gtest_discover_tests(${target}_tests
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 120
      WORKING_DIRECTORY ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}
      PROPERTIES TIMEOUT 300 ${fixture_properties})
  endif()

  if(benches AND NOT WIN32)
    add_executable(${target}_bench ${benches})
    target_compile_options(${target}_bench PRIVATE ${GRAZELING_WARNINGS})
    target_link_libraries(${target}_bench PRIVATE ${target} benchmark::benchmark_main)
  endif()
endfunction()

# grazeling_embed(<out-var> NAMESPACE ns FUNCTION fn GLOB pattern...)
# Generates a source that holds the matched files, found again whenever the build runs.
function(grazeling_embed out)
  cmake_parse_arguments(E "" "NAMESPACE;FUNCTION" "GLOB" ${ARGN})
  file(GLOB files CONFIGURE_DEPENDS ${E_GLOB})
  list(SORT files)
  set(gen ${CMAKE_BINARY_DIR}/generated/embedded_${E_FUNCTION}.cpp)
  add_custom_command(OUTPUT ${gen}
    COMMAND ${CMAKE_COMMAND} -DOUT=${gen} -DNAMESPACE=${E_NAMESPACE} -DFUNCTION=${E_FUNCTION}
            "-DFILES=${files}" -P ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    DEPENDS ${files} ${CMAKE_SOURCE_DIR}/cmake/embed.cmake
    COMMENT "Embedding ${E_FUNCTION}"
    VERBATIM)
  set(${out} ${gen} PARENT_SCOPE)
endfunction()
