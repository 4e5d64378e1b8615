# Shared helpers for the project's libraries, tests and benchmarks.

set(ZUVO_QT_LIBS Qt6::Core Qt6::Gui Qt6::Widgets Qt6::Sql Qt6::PrintSupport Qt6::Concurrent)
# Qt Network only where a server is: the application server and the tests and
# benchmarks that start one. The program reaches the server through a socket
# of the system's and starts without it.

# Every target of the project compiles with these warnings, and the build stays
# clean of them. (ZUVO_WARNINGS=OFF only for a local build that wants the
# compiler cache of an older configuration.)
option(ZUVO_WARNINGS "Compile with -Wall -Wextra" ON)
if(ZUVO_WARNINGS)
  add_compile_options(-Wall -Wextra)
endif()

# A helper called with an argument it does not know stops the configuration
# (a misspelt keyword would otherwise be swallowed into the previous list).
macro(zuvo_refuse_unknown_arguments helper)
  if(Z_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "${helper}(${name}): unknown arguments: ${Z_UNPARSED_ARGUMENTS}")
  endif()
  if(Z_KEYWORDS_MISSING_VALUES)
    message(FATAL_ERROR "${helper}(${name}): no value after: ${Z_KEYWORDS_MISSING_VALUES}")
  endif()
endmacro()

# zuvo_library(<name> [SOURCES ...] [DEPS ...] [PRIVATE_DEPS ...])
# One static library per source folder, with Qt's headers precompiled.
# Without SOURCES, every .cpp and .h of the folder (recursively) is taken.
# DEPS are the libraries the folder's headers need (passed on to whoever links
# this one); PRIVATE_DEPS are needed by its sources only.
function(zuvo_library name)
  cmake_parse_arguments(Z "" "" "SOURCES;DEPS;PRIVATE_DEPS" ${ARGN})
  zuvo_refuse_unknown_arguments(zuvo_library)
  if(NOT Z_SOURCES)
    file(GLOB_RECURSE Z_SOURCES CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/*.cpp" "${CMAKE_CURRENT_SOURCE_DIR}/*.h")
  endif()
  if(NOT Z_SOURCES)
    set(_stub "${CMAKE_CURRENT_BINARY_DIR}/${name}_empty.cpp")
    file(WRITE "${_stub}" "// this folder has no sources yet\n")
    set(Z_SOURCES "${_stub}")
  endif()
  add_library(${name} STATIC ${Z_SOURCES})
  target_include_directories(${name} PUBLIC "${CMAKE_CURRENT_SOURCE_DIR}" "${CMAKE_SOURCE_DIR}/src")
  target_link_libraries(${name} PUBLIC ${ZUVO_QT_LIBS} ${Z_DEPS})
  if(Z_PRIVATE_DEPS)
    target_link_libraries(${name} PRIVATE ${Z_PRIVATE_DEPS})
  endif()
  target_precompile_headers(${name} REUSE_FROM zuvo_pch)
endfunction()

# zuvo_test(<name> SOURCES ... [DEPS ...] [TIMEOUT s] [DESKTOP [WRAP script]] [WAITS])
# A Qt Test executable registered with CTest; GUI tests run offscreen. With
# DESKTOP the suite runs on a small desktop of its own instead (an X display
# of 1024×600 with a window manager and a 30 px panel, tests/support/smalldesktop;
# skipped where those are not installed, failed in CI); WRAP names a script of
# tests/support that runs the suite there (withibus: with a real input method).
# A suite keeps one of the machine's processors busy while it runs (the
# resource "cpus" of scripts/test's resource file); one that mostly waits
# (WAITS: for a frozen or halted database, a server's bounds, login delays)
# takes none and runs beside the others (label "waits").
function(zuvo_test name)
  cmake_parse_arguments(Z "DESKTOP;WAITS" "TIMEOUT;WRAP" "SOURCES;DEPS" ${ARGN})
  zuvo_refuse_unknown_arguments(zuvo_test)
  # Every suite runs under the statement watch (tests/support/statementwatch.h).
  add_executable(${name} ${Z_SOURCES} "${CMAKE_SOURCE_DIR}/tests/suitestart.cpp")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/tests/bin")
  # Qt Test defines a macro per folder, so tests cannot share the library's precompiled header.
  target_link_libraries(${name} PRIVATE Qt6::Test zuvo_testsupport ${Z_DEPS})
  set(_wrap "")
  if(Z_WRAP)
    set(_wrap bash "${CMAKE_SOURCE_DIR}/tests/support/${Z_WRAP}")
  endif()
  if(Z_DESKTOP)
    add_test(NAME ${name} COMMAND bash "${CMAKE_SOURCE_DIR}/tests/support/smalldesktop" ${_wrap} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  # At least three times a suite's running time, so that a machine loaded by
  # other work does not fail it: the longest (tst_saveinput and tst_linerules
  # on PostgreSQL) take up to about 5 minutes.
  if(NOT Z_TIMEOUT)
    set(Z_TIMEOUT 900)
  endif()
  # Qt Test's own watchdog ends a test function after 5 minutes, whatever the
  # suite's bound: it fires half a minute before the suite's, with its stack.
  math(EXPR _function_ms "(${Z_TIMEOUT} - 30) * 1000")
  set(_watchdog "QTEST_FUNCTION_TIMEOUT=${_function_ms};")
  if(Z_DESKTOP)
    set_tests_properties(${name} PROPERTIES TIMEOUT ${Z_TIMEOUT} SKIP_RETURN_CODE 77
      ENVIRONMENT "${_watchdog}ZUVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZUVO_BIN_DIR=${ZUVO_BIN_DIR}")
  else()
    set_tests_properties(${name} PROPERTIES TIMEOUT ${Z_TIMEOUT}
      ENVIRONMENT "${_watchdog}QT_QPA_PLATFORM=offscreen;ZUVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZUVO_BIN_DIR=${ZUVO_BIN_DIR}")
  endif()
  zuvo_test_needs(${name} ${Z_WAITS} "")
  # The database suites run a second time on PostgreSQL (the cluster of
  # scripts/test; skipped, exit code 77, where there is none).
  if(name IN_LIST ZUVO_PG_SUITES)
    if(Z_DESKTOP)
      add_test(NAME ${name}_pg COMMAND bash "${CMAKE_SOURCE_DIR}/tests/support/smalldesktop" $<TARGET_FILE:${name}>)
      set(_platform "")
    else()
      add_test(NAME ${name}_pg COMMAND ${name})
      set(_platform "QT_QPA_PLATFORM=offscreen;")
    endif()
    set_tests_properties(${name}_pg PROPERTIES TIMEOUT ${Z_TIMEOUT} SKIP_RETURN_CODE 77
      ENVIRONMENT "${_watchdog}${_platform}ZUVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZUVO_BIN_DIR=${ZUVO_BIN_DIR};ZUVO_TEST_DATABASE=postgres")
    zuvo_test_needs(${name}_pg ${Z_WAITS} postgres)
  endif()
endfunction()

# What a CTest entry takes of the machine while it runs (see zuvo_test): one
# processor, or none when it waits (label "waits"; started first, as ctest
# starts the costliest first, also in a build that has never run them, so that
# its waiting lies beside the others' work); labels besides.
function(zuvo_test_needs test waits labels)
  if(waits)
    list(APPEND labels waits)
    set_tests_properties(${test} PROPERTIES LABELS "${labels}" COST 100000)
  else()
    set_tests_properties(${test} PROPERTIES RESOURCE_GROUPS "cpus:1")
    if(labels)
      set_tests_properties(${test} PROPERTIES LABELS "${labels}")
    endif()
  endif()
endfunction()

# zuvo_bench(<name> SOURCES ... [DEPS ...]): a benchmark executable under bench/.
function(zuvo_bench name)
  cmake_parse_arguments(Z "" "" "SOURCES;DEPS" ${ARGN})
  zuvo_refuse_unknown_arguments(zuvo_bench)
  # Every benchmark measures the program: the tests' model checker is off in it.
  add_executable(${name} ${Z_SOURCES} "${CMAKE_SOURCE_DIR}/bench/nomodelchecks.cpp")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY "${CMAKE_BINARY_DIR}/bench/bin")
  target_link_libraries(${name} PRIVATE zuvo_testsupport ${Z_DEPS})
endfunction()

# zuvo_bench_test(<name> [ARGS ...]): the benchmark at a tiny size as a CTest
# entry (bench_<...>_tiny, seconds): it fails when the benchmark cannot
# produce its figures (its exit code). Its goals are judged only by
# scripts/bench --check, never here.
# With POSTGRES, a second entry (<name>_tiny_pg) runs it on PostgreSQL too,
# as the database suites' *_pg entries do.
function(zuvo_bench_test name)
  cmake_parse_arguments(Z "POSTGRES" "" "ARGS" ${ARGN})
  zuvo_refuse_unknown_arguments(zuvo_bench_test)
  add_test(NAME ${name}_tiny COMMAND ${name} ${Z_ARGS})
  set_tests_properties(${name}_tiny PROPERTIES TIMEOUT 600 LABELS bench RESOURCE_GROUPS "cpus:1"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZUVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZUVO_BIN_DIR=${ZUVO_BIN_DIR}")
  if(Z_POSTGRES)
    add_test(NAME ${name}_tiny_pg COMMAND ${name} ${Z_ARGS})
    set_tests_properties(${name}_tiny_pg PROPERTIES TIMEOUT 600 LABELS "bench;postgres" SKIP_RETURN_CODE 77
      RESOURCE_GROUPS "cpus:1"
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen;ZUVO_SOURCE_DIR=${CMAKE_SOURCE_DIR};ZUVO_BIN_DIR=${ZUVO_BIN_DIR};ZUVO_TEST_DATABASE=postgres")
  endif()
endfunction()

# The precompiled header every target reuses.
if(NOT EXISTS "${CMAKE_BINARY_DIR}/zuvo_pch.cpp")
  file(WRITE "${CMAKE_BINARY_DIR}/zuvo_pch.cpp" "// precompiled Qt headers\n")
endif()
add_library(zuvo_pch STATIC "${CMAKE_BINARY_DIR}/zuvo_pch.cpp")
target_link_libraries(zuvo_pch PUBLIC ${ZUVO_QT_LIBS})
target_precompile_headers(zuvo_pch PUBLIC
  <QtCore/QtCore> <QtGui/QtGui> <QtWidgets/QtWidgets> <QtSql/QtSql>)
