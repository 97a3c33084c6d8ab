# The configuration app's build helpers (Qt 6). Included from
# BrevantoPrintUtility/ only: platform, shared-model and BrevantoPrinting never
# link Qt.
#
# brevanto_qt_library(NAME <target> [DEPS <targets...>] [PKG <modules...>] [TEST_DEPS <targets...>]
#                     [EXCLUDE <subfolders...>])
# A static library of every .cpp in the calling folder and its subfolders
# except tests/ and the EXCLUDE subfolders (which build on their own), with
# moc run on its headers. Its tests/ folder holds two kinds:
#   *Tests.cpp  GoogleTest cases of the logic, linked into one <target>_tests;
#   tst_*.cpp   QtTest cases of controllers and widgets, one executable each
#               (QTEST_MAIN), run under the offscreen platform.
function(brevanto_qt_library)
  cmake_parse_arguments(BQ "" "NAME" "DEPS;PKG;TEST_DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE srcs CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(FILTER srcs EXCLUDE REGEX "/tests/")
  foreach(sub ${BQ_EXCLUDE})
    list(FILTER srcs EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${sub}/")
  endforeach()
  add_library(${BQ_NAME} STATIC ${srcs})
  set_target_properties(${BQ_NAME} PROPERTIES AUTOMOC ON AUTORCC ON)
  target_link_libraries(${BQ_NAME} PUBLIC ${BQ_DEPS} Threads::Threads)
  foreach(pkg ${BQ_PKG})
    string(MAKE_C_IDENTIFIER "PKG_${pkg}" var)
    if(NOT TARGET PkgConfig::${var})
      pkg_check_modules(${var} REQUIRED IMPORTED_TARGET GLOBAL ${pkg})
    endif()
    target_link_libraries(${BQ_NAME} PUBLIC PkgConfig::${var})
  endforeach()
  brevanto_qt_tests(NAME ${BQ_NAME} DEPS ${BQ_NAME} ${BQ_TEST_DEPS})
endfunction()

# brevanto_qt_tests(NAME <lib> DEPS <targets...>): tests/ of the calling folder.
function(brevanto_qt_tests)
  cmake_parse_arguments(BT "" "NAME" "DEPS" ${ARGN})
  if(NOT BREVANTO_TESTS)
    return()
  endif()
  set(defs
    TEST_SOURCE_DIR="${CMAKE_CURRENT_SOURCE_DIR}/tests"
    TEST_BINARY_DIR="${CMAKE_CURRENT_BINARY_DIR}"
    BREVANTO_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
    BREVANTO_BINARY_DIR="${CMAKE_BINARY_DIR}"
    BREVANTO_SCREENSHOT_DIR="${CMAKE_BINARY_DIR}/artifacts/screenshots"
    BREVANTO_UTILITY_RESOURCES="${BREVANTO_UTILITY_RESOURCES}")
  file(GLOB gsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Tests.cpp)
  if(gsrcs)
    set(exe ${BT_NAME}_tests)
    add_executable(${exe} ${gsrcs})
    set_target_properties(${exe} PROPERTIES AUTOMOC ON)
    target_link_libraries(${exe} PRIVATE ${BT_DEPS} brevanto_testing GTest::gtest GTest::gmock)
    target_compile_definitions(${exe} PRIVATE ${defs})
    gtest_discover_tests(${exe} DISCOVERY_TIMEOUT 60
      PROPERTIES TIMEOUT 300 LABELS ${BT_NAME} ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  endif()
  file(GLOB qsrcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/tst_*.cpp)
  foreach(src ${qsrcs})
    get_filename_component(base ${src} NAME_WE)
    set(exe ${BT_NAME}_${base})
    add_executable(${exe} ${src})
    set_target_properties(${exe} PROPERTIES AUTOMOC ON)
    target_link_libraries(${exe} PRIVATE ${BT_DEPS} Qt6::Test)
    target_compile_definitions(${exe} PRIVATE ${defs})
    add_test(NAME ${exe} COMMAND ${exe})
    # A desktop's 1920 × 1080 screen rather than the platform's 800 × 600:
    # windows and sheets are bounded by the screen they open on.
    set_tests_properties(${exe} PROPERTIES TIMEOUT 300 LABELS ${BT_NAME}
      ENVIRONMENT "QT_QPA_PLATFORM=offscreen:configfile=${CMAKE_SOURCE_DIR}/cmake/offscreen-desktop.json")
  endforeach()
endfunction()
