# The sources of a folder and of the subfolders it names (SUBDIRS), by glob.
function(vq_glob_sources out)
  set(_patterns ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  foreach(dir IN LISTS ARGN)
    list(APPEND _patterns ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/${dir}/*.c)
  endforeach()
  file(GLOB _found CONFIGURE_DEPENDS ${_patterns})
  set(${out} ${_found} PARENT_SCOPE)
endfunction()

# One static library per source folder: vq_<name>. Sources are picked up by glob so
# that adding a file needs no edit here; the dependencies are what enforces layering.
# A folder split by stage lists its subfolders with SUBDIRS.
function(vq_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;PRIVATE_DEPS;SUBDIRS" ${ARGN})
  vq_glob_sources(_srcs ${ARG_SUBDIRS})
  if(NOT _srcs)
    add_library(vq_${name} INTERFACE)
    target_include_directories(vq_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    if(ARG_DEPS)
      target_link_libraries(vq_${name} INTERFACE ${ARG_DEPS})
    endif()
    return()
  endif()
  add_library(vq_${name} STATIC ${_srcs})
  target_include_directories(vq_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  if(ARG_DEPS)
    target_link_libraries(vq_${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_PRIVATE_DEPS)
    target_link_libraries(vq_${name} PRIVATE ${ARG_PRIVATE_DEPS})
  endif()
endfunction()

# One GoogleTest executable per test folder, registered with ctest one suite per test
# (cmake/VqSuiteTests.cmake); every test name is prefixed by the folder so
# `ctest -R '^geometry\.'` runs one folder. SUBDIRS as for vq_library.
function(vq_tests name)
  cmake_parse_arguments(ARG "" "" "DEPS;SUBDIRS" ${ARGN})
  vq_glob_sources(_srcs ${ARG_SUBDIRS})
  if(NOT _srcs)
    return()
  endif()
  # The checkout's paths live in one generated file per program, so that the test files
  # themselves compile the same in every checkout and a second one reuses their objects.
  set(_paths ${CMAKE_CURRENT_BINARY_DIR}/tests_${name}_paths.cpp)
  file(GENERATE OUTPUT ${_paths} CONTENT
"#include \"support/sourcepaths.h\"
namespace vqtest {
const char* SourceDir() { return \"${PROJECT_SOURCE_DIR}\"; }
const char* TestDataDir() { return \"${CMAKE_CURRENT_SOURCE_DIR}/data\"; }
}
")
  add_executable(tests_${name} ${_srcs} ${_paths})
  target_link_libraries(tests_${name} PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  target_include_directories(tests_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  set(_suites ${CMAKE_CURRENT_BINARY_DIR}/tests_${name}_suites.cmake)
  add_custom_command(TARGET tests_${name} POST_BUILD
    COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:tests_${name}> -D PREFIX=${name}.
            -D OUT=${_suites} -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/VqSuiteTests.cmake
    BYPRODUCTS ${_suites} VERBATIM)
  # ctest reads the list through this file, which stands in for a program not built yet.
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/tests_${name}_include.cmake)
  file(WRITE ${_include}
"if(EXISTS [==[${_suites}]==])
  include([==[${_suites}]==])
else()
  add_test(${name}.NOT_BUILT ${CMAKE_COMMAND} -E false)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()
