# Helpers shared by the subsystem CMake files.

# The two flavours: suffix and compile definitions.
set(NEROVA_FLAVOURS u a)
set(NEROVA_FLAVOUR_DEFS_u NEROVA_UNICODE=1)
set(NEROVA_FLAVOUR_DEFS_a NEROVA_UNICODE=0)

# Sources of a folder, picked up as they are added.
function(nerova_sources out)
  set(all)
  foreach(dir IN LISTS ARGN)
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${dir}/*.cpp)
    list(APPEND all ${found})
  endforeach()
  set(${out} ${all} PARENT_SCOPE)
endfunction()

# One GoogleTest binary per test folder (and per flavour when `FLAVOURED`),
# registered as one CTest test each so the suite stays fast.
#   nerova_test(NAME DIR LIBS... [FLAVOURED])
function(nerova_test name dir)
  cmake_parse_arguments(T "FLAVOURED;NONRECURSIVE" "" "LIBS" ${ARGN})
  # A folder whose subfolders are test programs of their own takes only its own files.
  if(T_NONRECURSIVE)
    file(GLOB srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  else()
    file(GLOB_RECURSE srcs CONFIGURE_DEPENDS ${dir}/*.cpp)
  endif()
  if(NOT srcs)
    return()
  endif()
  if(T_FLAVOURED)
    foreach(f IN LISTS NEROVA_FLAVOURS)
      set(target test_${name}_${f})
      add_executable(${target} ${srcs})
      string(REPLACE "@F@" "${f}" libs "${T_LIBS}")
      target_link_libraries(${target} PRIVATE ${libs} GTest::gtest GTest::gtest_main)
      target_compile_definitions(${target} PRIVATE ${NEROVA_FLAVOUR_DEFS_${f}}
        NEROVA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
        NEROVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
      target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
      add_test(NAME ${target} COMMAND ${target})
    endforeach()
  else()
    set(target test_${name})
    add_executable(${target} ${srcs})
    target_link_libraries(${target} PRIVATE ${T_LIBS} GTest::gtest GTest::gtest_main)
    target_compile_definitions(${target} PRIVATE
      NEROVA_TEST_DATA_DIR="${CMAKE_CURRENT_SOURCE_DIR}/data"
      NEROVA_BINARY_DIR="${CMAKE_BINARY_DIR}")
    target_include_directories(${target} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
    add_test(NAME ${target} COMMAND ${target})
  endif()
endfunction()
