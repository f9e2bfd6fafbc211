# ov_component(NAME [DEPS targets...])
# Declares a component library from NAME/src/**.cpp (less EXCLUDE, paths relative to src/),
# with NAME/include as its public include directory, and one test executable from
# NAME/tests/**_test.cpp registered with CTest. A component without sources yet is an interface
# library, so its dependents configure.
function(ov_component name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/src/*.cpp)
  foreach(excluded IN LISTS ARG_EXCLUDE)
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/src/${excluded})
  endforeach()
  if(NOT sources)
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${CMAKE_CURRENT_SOURCE_DIR}/include)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/include
                                     PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})

  file(GLOB_RECURSE tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*_test.cpp)
  if(tests)
    # Every test leaves the process's handlers of the ending signals as it found them.
    add_executable(${name}-tests ${tests} ${CMAKE_SOURCE_DIR}/tests/gtest/ending_signals_kept.cpp)
    target_include_directories(${name}-tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR}/src
                                                     ${CMAKE_CURRENT_SOURCE_DIR}/tests)
    target_link_libraries(${name}-tests PRIVATE ${name} ${ARG_TEST_DEPS} GTest::gtest_main GTest::gmock)
    target_compile_definitions(${name}-tests PRIVATE
      OV_SHARED_DIR="${CMAKE_SOURCE_DIR}/../shared")
    gtest_discover_tests(${name}-tests DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "OV_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
  endif()
endfunction()
