# Helpers shared by the folders of src/, tests/ and bench/.
#
# ostraval_library(NAME DIR DEPS...) makes one library target from every source
# file of a folder, so adding a file to a folder needs no CMake edit.
function(ostraval_library name dir)
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp ${dir}/*/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${dir}/*.h ${dir}/*/*.h)
  if(sources)
    add_library(${name} STATIC ${sources} ${headers})
    ostraval_keep_xlib_apart(${sources})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} PUBLIC ${ARGN})
  else()
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(${name} INTERFACE ${ARGN})
  endif()
  ostraval_precompile(${name} ${ARGN})
endfunction()

# ostraval_keep_xlib_apart(SOURCES...) leaves out of the unity build's units the
# files that include Xlib's headers, themselves or through a header beside them:
# Xlib's macros (None, Bool, Status, Unsorted...) would break the Qt headers of
# the files after them in a unit.
function(ostraval_keep_xlib_apart)
  foreach(source ${ARGN})
    get_filename_component(folder ${source} DIRECTORY)
    set(files ${source})
    file(STRINGS ${source} local_includes REGEX "^#include \"")
    foreach(line ${local_includes})
      if(line MATCHES "^#include \"([^\"]+)\"")
        if(EXISTS ${folder}/${CMAKE_MATCH_1})
          list(APPEND files ${folder}/${CMAKE_MATCH_1})
        endif()
      endif()
    endforeach()
    foreach(file ${files})
      file(STRINGS ${file} xlib REGEX "^#include <X11/")
      if(xlib)
        set_source_files_properties(${source} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
        break()
      endif()
    endforeach()
  endforeach()
endfunction()

# ostraval_precompile(TARGET DEPS...) precompiles, for every file of TARGET, the
# heavy headers that most files include: the standard library's, Qt's, the JSON
# library's and GoogleTest's, each only when TARGET may include it. What a target
# may include is worked out from its dependencies and kept on it (OSTRAVAL_QT:
# 0 none, 1 Core, 2 Gui, 3 Widgets; OSTRAVAL_JSON) for the targets that link it.
option(OSTRAVAL_PRECOMPILE_HEADERS "Precompile the standard, Qt, JSON and GoogleTest headers" ON)
function(ostraval_precompile name)
  set(qt 0)
  set(json 0)
  set(gtest 0)
  set(qttest 0)
  foreach(dep ${ARGN})
    set(level 0)
    if(dep STREQUAL "Qt6::Widgets")
      set(level 3)
    elseif(dep STREQUAL "Qt6::Gui")
      set(level 2)
    elseif(dep STREQUAL "Qt6::Core")
      set(level 1)
    elseif(dep STREQUAL "Qt6::Test")
      set(qttest 1)
    elseif(dep STREQUAL "nlohmann_json::nlohmann_json")
      set(json 1)
    elseif(dep STREQUAL "GTest::gtest")
      set(gtest 1)
    elseif(TARGET ${dep} AND dep MATCHES "^ostraval_")
      get_target_property(level ${dep} OSTRAVAL_QT)
      get_target_property(dep_json ${dep} OSTRAVAL_JSON)
      if(dep_json)
        set(json 1)
      endif()
    endif()
    if(level GREATER qt)
      set(qt ${level})
    endif()
  endforeach()
  set_target_properties(${name} PROPERTIES OSTRAVAL_QT ${qt} OSTRAVAL_JSON ${json})
  get_target_property(type ${name} TYPE)
  if(NOT OSTRAVAL_PRECOMPILE_HEADERS OR type STREQUAL "INTERFACE_LIBRARY")
    return()
  endif()
  set(headers <algorithm> <atomic> <chrono> <cmath> <cstdint> <filesystem> <functional> <map> <memory>
    <mutex> <optional> <string> <string_view> <thread> <vector>)
  if(qt GREATER_EQUAL 1)
    list(APPEND headers <QObject> <QString>)
  endif()
  if(qt GREATER_EQUAL 2)
    list(APPEND headers <QImage> <QPainter> <QPainterPath>)
  endif()
  if(qt GREATER_EQUAL 3)
    list(APPEND headers <QWidget>)
  endif()
  if(qttest)
    list(APPEND headers <QTest>)
  endif()
  if(json)
    list(APPEND headers <nlohmann/json.hpp>)
  endif()
  if(gtest)
    list(APPEND headers <gtest/gtest.h>)
  endif()
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# ostraval_test_suite(NAME DIR [OWN_DISPLAY [INPUT_TESTS regex...]] DEPS dep...)
# builds every .cpp of a tests/ folder into one GoogleTest executable and registers
# its tests with CTest. The tests of a suite that shares the one display and sound
# server of scripts/test run one at a time under the suite's own lock, beside the
# other suites'. A suite whose tests drive an X display's pointer and keyboard,
# read the screen back or record sound takes OWN_DISPLAY: each of its tests runs
# under scripts/with-test-display, with an X server and a sound server of its
# own, so its tests run side by side with each other and with every other suite.
# The tests whose names match an INPUT_TESTS regex move the pointer or press keys:
# they also hold the "pointer_and_keys" lock, one at a time across all suites.
function(ostraval_test_suite name dir)
  cmake_parse_arguments(arg "OWN_DISPLAY" "" "DEPS;INPUT_TESTS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${dir}/*.cpp)
  if(NOT sources)
    return()
  endif()
  add_executable(${name} ${sources})
  ostraval_keep_xlib_apart(${sources})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock ${arg_DEPS})
  ostraval_precompile(${name} GTest::gtest ${arg_DEPS})
  target_compile_definitions(${name} PRIVATE
    OSTRAVAL_TEST_FIXTURES="${PROJECT_SOURCE_DIR}/tests/fixtures"
    OSTRAVAL_BUILD_DIR="${PROJECT_BINARY_DIR}"
    OSTRAVAL_BIN_DIR="${CMAKE_RUNTIME_OUTPUT_DIRECTORY}")
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/tests)
  set(lock RESOURCE_LOCK ${name})
  if(arg_OWN_DISPLAY)
    # The test discovery runs every test command through the target's emulator.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR ${PROJECT_SOURCE_DIR}/scripts/with-test-display)
    set(lock)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    TEST_LIST ${name}_discovered
    PROPERTIES TIMEOUT 600 ${lock})
  if(arg_OWN_DISPLAY AND arg_INPUT_TESTS)
    # Runs in ctest after the discovered tests are added (include files run in the
    # order they were registered), so the discovered list is known by then.
    list(JOIN arg_INPUT_TESTS "|" pattern)
    set(locks ${CMAKE_CURRENT_BINARY_DIR}/${name}_input_locks.cmake)
    file(WRITE ${locks}
      "foreach(test IN LISTS ${name}_discovered)\n"
      "  if(test MATCHES [=[${pattern}]=])\n"
      "    set_tests_properties(\"\${test}\" PROPERTIES RESOURCE_LOCK pointer_and_keys)\n"
      "  endif()\n"
      "endforeach()\n")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${locks})
  endif()
endfunction()
