# Helpers shared by the folders of src/, tests/ and bench/.
#
# ostraval_library(NAME DIR DEPS...) makes one library target from every source
# file of a folder, so adding a file to a folder needs no CMake edit.
function(ostraval_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*/*.h)
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
endfunction()

# ostraval_test_suite(NAME DIR [LOCKS lock] DEPS dep...) builds every .cpp of a
# tests/ folder into one GoogleTest executable and registers its tests with CTest.
# The tests of one suite run one at a time under the suite's own lock; suites that
# drive the shared X display's pointer and keyboard take the lock "xinput" instead,
# so none of their tests overlaps another's. One lock per test: the test discovery
# hands its properties on as a flat list, where a list of locks would lose all but
# its first name.
function(ostraval_test_suite name dir)
  cmake_parse_arguments(arg "" "" "LOCKS;DEPS" ${ARGN})
  list(LENGTH arg_LOCKS lock_count)
  if(lock_count GREATER 1)
    message(FATAL_ERROR "ostraval_test_suite(${name}): one lock at most, not ${arg_LOCKS}")
  endif()
  set(lock ${name})
  if(arg_LOCKS)
    set(lock ${arg_LOCKS})
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${arg_DEPS})
  target_compile_definitions(${name} PRIVATE
    OSTRAVAL_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    OSTRAVAL_BUILD_DIR="${PROJECT_BINARY_DIR}"
    OSTRAVAL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 600 RESOURCE_LOCK ${lock})
endfunction()
