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

# ostraval_test_suite(NAME DIR [LOCKS lock...] DEPS dep...) builds every .cpp of a
# tests/ folder into one GoogleTest executable and registers its tests with CTest.
# The tests of one suite run one at a time; suites that drive the shared X display's
# pointer and keyboard also take the lock "xinput" so they never overlap.
function(ostraval_test_suite name dir)
  cmake_parse_arguments(arg "" "" "LOCKS;DEPS" ${ARGN})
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
    PROPERTIES TIMEOUT 600 RESOURCE_LOCK "${name};${arg_LOCKS}")
endfunction()
