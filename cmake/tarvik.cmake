# Helpers shared by every folder's CMakeLists.txt.

find_package(GTest REQUIRED)
find_package(Threads REQUIRED)

# tarvik_layer(NAME SOURCES ... DEPENDS ...): one static library per folder,
# with the project root on the include path so headers read "support/strings.h".
function(tarvik_layer name)
  cmake_parse_arguments(L "" "" "SOURCES;DEPENDS" ${ARGN})
  if(L_SOURCES)
    add_library(${name} STATIC ${L_SOURCES})
    target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
    if(L_DEPENDS)
      target_link_libraries(${name} PUBLIC ${L_DEPENDS})
    endif()
  else()
    # A layer whose routines have not landed yet still exists as a target.
    add_library(${name} INTERFACE)
    target_include_directories(${name} INTERFACE ${PROJECT_SOURCE_DIR})
    if(L_DEPENDS)
      target_link_libraries(${name} INTERFACE ${L_DEPENDS})
    endif()
  endif()
endfunction()

# tarvik_unit_test(NAME SOURCES ... LIBS ...): a GoogleTest program registered with CTest.
# Tests are labelled "unit" so the sanitizer build can run just these.
function(tarvik_unit_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  if(NOT T_LABELS)
    set(T_LABELS unit)
  endif()
  gtest_discover_tests(${name} PROPERTIES LABELS "${T_LABELS}" TIMEOUT 300 DISCOVERY_TIMEOUT 60)
endfunction()

include(GoogleTest)
