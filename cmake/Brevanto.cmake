# brevanto_library(NAME <target> [DEPS <targets...>] [PKG <pkg-config modules...>])
# Builds a static library from every .cpp/.c in the calling folder and its
# subfolders except tests/, and a test executable from tests/*.cpp when present.
# Tests get TEST_SOURCE_DIR and TEST_BINARY_DIR so fixtures can be found.
function(brevanto_library)
  cmake_parse_arguments(BL "" "NAME" "DEPS;PKG;TEST_DEPS" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  add_library(${BL_NAME} STATIC ${srcs})
  target_link_libraries(${BL_NAME} PUBLIC ${BL_DEPS} Threads::Threads)
  foreach(pkg ${BL_PKG})
    string(MAKE_C_IDENTIFIER "PKG_${pkg}" var)
    if(NOT TARGET PkgConfig::${var})
      pkg_check_modules(${var} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
    endif()
    target_link_libraries(${BL_NAME} PUBLIC PkgConfig::${var})
  endforeach()
  brevanto_tests(NAME ${BL_NAME} DEPS ${BL_NAME} ${BL_TEST_DEPS})
endfunction()

# brevanto_tests(NAME <lib> DEPS <targets...>): tests/*.cpp of the calling folder.
function(brevanto_tests)
  cmake_parse_arguments(BT "" "NAME" "DEPS" ${ARGN})
  if(NOT BREVANTO_TESTS)
    return()
  endif()
  file(GLOB tsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT tsrcs)
    return()
  endif()
  set(exe ${BT_NAME}_tests)
  add_executable(${exe} ${tsrcs})
  target_link_libraries(${exe} PRIVATE ${BT_DEPS} brevanto_testing GTest::gtest GTest::gmock)
  target_compile_definitions(${exe} PRIVATE
    TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
    TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    BREVANTO_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 300 LABELS ${BT_NAME})
endfunction()
