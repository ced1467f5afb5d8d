# kelmora_add_test(NAME SOURCES... [LIBS ...] [LABELS ...] [ENV ...])
# Makes a QtTest executable, links the library under test and registers it with
# ctest under the offscreen platform. Data files live in tests/data.
function(kelmora_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE Qt6::Test ${T_LIBS})
  target_compile_definitions(${name} PRIVATE
    KELMORA_TEST_DATA="${CMAKE_SOURCE_DIR}/tests/data"
    KELMORA_BINARY_DIR="${CMAKE_BINARY_DIR}")
  add_test(NAME ${name} COMMAND ${name} -maxwarnings 0)
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;${T_ENV}"
    TIMEOUT 300)
  if(T_LABELS)
    set_tests_properties(${name} PROPERTIES LABELS "${T_LABELS}")
  endif()
endfunction()
