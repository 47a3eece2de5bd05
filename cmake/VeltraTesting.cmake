# veltra_test(<name> LABEL <layer> SOURCES <files...> [LIBS <targets...>] [ENV <VAR=value...>])
# One executable per area; CTest runs it as one test carrying the layer's label,
# so `ctest -L core` runs one layer alone.
find_package(GTest REQUIRED)

function(veltra_test name)
  cmake_parse_arguments(T "" "LABEL;TIMEOUT" "SOURCES;LIBS;ENV" ${ARGN})
  if(NOT T_LABEL)
    message(FATAL_ERROR "veltra_test(${name}): LABEL is required")
  endif()
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/tests/support/ProgramEnd.cpp)
  target_link_libraries(${name} PRIVATE ${T_LIBS} veltra_async GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
  # Tests reach the network module as the client does: through its stubs.
  set_target_properties(${name} PROPERTIES VELTRA_NETWORK_ON_FIRST_USE ON)
  add_test(NAME ${name} COMMAND ${name} --gtest_color=no)
  # `tests-<label>` builds one layer's programs alone (scripts/sanitize.sh).
  if(NOT TARGET tests-${T_LABEL})
    add_custom_target(tests-${T_LABEL})
  endif()
  add_dependencies(tests-${T_LABEL} ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  # Tests never reach the desktop of whoever runs them: no toast, badge or
  # portal on their session bus, and no desktop entry in their home. Tests of
  # those run private buses and folders of their own.
  set(desktop_env
    "DBUS_SESSION_BUS_ADDRESS=unix:path=${PROJECT_BINARY_DIR}/tests-have-no-session-bus"
    "XDG_DATA_HOME=${PROJECT_BINARY_DIR}/tests-xdg-data")
  # A temporary folder of each program's own: programs running at once would
  # otherwise share the client's private folder under /tmp, and one test's
  # clean-up or cancelled clip could take another program's files.
  set(tmp_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}-tmp")
  file(MAKE_DIRECTORY "${tmp_dir}")
  set_tests_properties(${name} PROPERTIES
    LABELS "${T_LABEL}"
    TIMEOUT ${T_TIMEOUT}
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;VELTRA_SOURCE_DIR=${PROJECT_SOURCE_DIR};TMPDIR=${tmp_dir};${desktop_env};${VELTRA_SANITIZER_ENV};${T_ENV}")
endfunction()

# veltra_bench(<name> SOURCES <files...> [LIBS <targets...>])
function(veltra_bench name)
  cmake_parse_arguments(B "" "" "SOURCES;LIBS" ${ARGN})
  find_package(benchmark REQUIRED)
  add_executable(${name} ${B_SOURCES})
  target_link_libraries(${name} PRIVATE ${B_LIBS} benchmark::benchmark Threads::Threads)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR})
endfunction()
