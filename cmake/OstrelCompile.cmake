# Common compile settings for every target of the project.
add_library(ostrel_options INTERFACE)
target_compile_options(ostrel_options INTERFACE -Wall -Wextra -Wpedantic)
if(OSTREL_WERROR)
  target_compile_options(ostrel_options INTERFACE -Werror)
endif()
if(OSTREL_SANITIZE)
  target_compile_options(ostrel_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(ostrel_options INTERFACE -fsanitize=address,undefined)
endif()
if(OSTREL_BUILD_FUZZ)
  target_compile_options(ostrel_options INTERFACE -fsanitize=fuzzer-no-link,address,undefined)
  target_link_options(ostrel_options INTERFACE -fsanitize=address,undefined)
endif()
target_compile_definitions(ostrel_options INTERFACE _FILE_OFFSET_BITS=64 _GNU_SOURCE)

# ostrel_module(<Name> [DEPENDS <targets>...]) builds one module library from the sources of
# its folder. Headers live beside the sources and are included as "<Module>/<File>.hpp".
function(ostrel_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/Sources)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ostrel_options)
endfunction()

# ostrel_tests(<Module>) builds the GoogleTest executable of one module from its test folder.
function(ostrel_tests module)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${module}Tests ${sources})
  target_include_directories(${module}Tests PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
  target_link_libraries(${module}Tests PRIVATE ${module} ${ARG_DEPENDS} OstrelTestSupport GTest::gtest GTest::gmock
    GTest::gtest_main ostrel_options)
  gtest_discover_tests(${module}Tests DISCOVERY_TIMEOUT 60)
endfunction()

# ostrel_qt_module(<Name> [DEPENDS <targets>...]) builds one Qt module library from the sources
# of its folder, with the meta-object compiler run on its headers.
function(ostrel_qt_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A program's entry stays out of its module's library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  add_library(${name} STATIC ${sources} ${headers})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOMOC_COMPILER_PREDEFINES OFF)
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/Sources)
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ostrel_options)
endfunction()

# ostrel_qt_tests(<Module>) builds the GoogleTest executable of one Qt module. Its main runs the
# tests on the offscreen platform with a screen large enough for the main window.
function(ostrel_qt_tests module)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  file(GLOB headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  add_executable(${module}Tests ${sources} ${headers})
  set_target_properties(${module}Tests PROPERTIES AUTOMOC ON AUTOMOC_COMPILER_PREDEFINES OFF)
  target_include_directories(${module}Tests PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
  target_compile_definitions(${module}Tests PRIVATE
    OSTREL_GALLERY_DIR="${PROJECT_BINARY_DIR}/gallery")
  target_link_libraries(${module}Tests PRIVATE ${module} ${ARG_DEPENDS} OstrelQtTestSupport
    Qt6::Test GTest::gtest GTest::gmock ostrel_options)
  gtest_discover_tests(${module}Tests DISCOVERY_TIMEOUT 60)
endfunction()
