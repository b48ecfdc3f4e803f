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

# ostrel_module(<Name> [DEPENDS <targets>...]) builds one module library from the sources under
# its folder. The module's interface is the headers in its include/<Name>/ folder, included as
# "<Name>/<File>.hpp" by everyone; the headers beside its sources are its own, included by path
# from the module's folder ("Records/KeltoCoding.hpp"), and other modules cannot reach them.
function(ostrel_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${name} STATIC ${sources})
  ostrel_module_folders(${name} ${name})
  target_link_libraries(${name} PUBLIC ${ARG_DEPENDS} PRIVATE ostrel_options)
endfunction()

# The include folders of a module's library: its interface for everyone, its own headers for itself.
function(ostrel_module_folders target module)
  set(folder ${PROJECT_SOURCE_DIR}/Sources/${module})
  if(EXISTS ${folder}/include)
    target_include_directories(${target} PUBLIC ${folder}/include)
  endif()
  target_include_directories(${target} PRIVATE ${folder})
endfunction()

# ostrel_internals(<target> <Module>...) lets a program that examines a module from inside (its
# tests, fuzz targets and benchmarks) include the module's own headers.
function(ostrel_internals target)
  foreach(module IN LISTS ARGN)
    target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/Sources/${module})
  endforeach()
endfunction()

# ostrel_tests(<Module>) builds the GoogleTest executable of one module from its test folder.
function(ostrel_tests module)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_executable(${module}Tests ${sources})
  target_include_directories(${module}Tests PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
  ostrel_internals(${module}Tests ${module})
  target_link_libraries(${module}Tests PRIVATE ${module} ${ARG_DEPENDS} OstrelTestSupport GTest::gtest GTest::gmock
    GTest::gtest_main ostrel_options)
  gtest_discover_tests(${module}Tests DISCOVERY_TIMEOUT 60)
endfunction()

# The meta-object compiler's step of a target runs again when a header is added to or removed
# from its folder, not only when a header it already knows changes: the step's own dependencies
# are the headers it saw last time, so a new header with Q_OBJECT would get no meta-object code.
# The list is compared at each configure (the folder globs make a new file configure again), and a
# change drops the step's stamp.
function(ostrel_moc_follows target)
  string(SHA256 listed "${ARGN}")
  set(marker "${CMAKE_CURRENT_BINARY_DIR}/${target}_headers.txt")
  set(previous "")
  if(EXISTS "${marker}")
    file(READ "${marker}" previous)
  endif()
  if(NOT previous STREQUAL listed)
    file(REMOVE "${CMAKE_CURRENT_BINARY_DIR}/${target}_autogen/timestamp")
    file(WRITE "${marker}" "${listed}")
  endif()
endfunction()

# ostrel_qt_module(<Name> [DEPENDS <targets>...]) builds one Qt module library from the sources
# of its folder, with the meta-object compiler run on its headers.
function(ostrel_qt_module name)
  cmake_parse_arguments(ARG "" "" "DEPENDS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  # A program's entry stays out of its module's library.
  list(FILTER sources EXCLUDE REGEX "/main\\.cpp$")
  file(GLOB_RECURSE headers CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  add_library(${name} STATIC ${sources} ${headers})
  set_target_properties(${name} PROPERTIES AUTOMOC ON AUTOMOC_COMPILER_PREDEFINES OFF)
  ostrel_moc_follows(${name} ${headers})
  ostrel_module_folders(${name} ${name})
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
  ostrel_moc_follows(${module}Tests ${headers})
  target_include_directories(${module}Tests PRIVATE ${PROJECT_SOURCE_DIR}/Tests)
  ostrel_internals(${module}Tests ${module})
  target_compile_definitions(${module}Tests PRIVATE
    OSTREL_GALLERY_DIR="${PROJECT_BINARY_DIR}/gallery")
  target_link_libraries(${module}Tests PRIVATE ${module} ${ARG_DEPENDS} OstrelQtTestSupport
    Qt6::Test GTest::gtest GTest::gmock ostrel_options)
  gtest_discover_tests(${module}Tests DISCOVERY_TIMEOUT 60)
endfunction()
