# Third-party libraries, all from Debian's packages (see scripts/setup).

# JSON: nlohmann/json, header-only, the same headers for both builds.
add_library(vl_json INTERFACE)
target_include_directories(vl_json SYSTEM INTERFACE /usr/include)
if(CMAKE_CROSSCOMPILING)
  # The cross compiler does not search /usr/include; give it only the json headers.
  set(_vl_json_inc ${CMAKE_BINARY_DIR}/deps/json-include)
  file(MAKE_DIRECTORY ${_vl_json_inc})
  if(NOT EXISTS ${_vl_json_inc}/nlohmann)
    file(CREATE_LINK /usr/include/nlohmann ${_vl_json_inc}/nlohmann SYMBOLIC)
  endif()
  set_target_properties(vl_json PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "")
  target_include_directories(vl_json SYSTEM INTERFACE ${_vl_json_inc})
endif()

# Brotli decoder (and, natively, the encoder for tests).
if(CMAKE_CROSSCOMPILING)
  set(VL_BROTLI_SOURCE_DIR ${CMAKE_SOURCE_DIR}/third_party/brotli CACHE PATH
      "Debian's brotli source package, unpacked by scripts/setup")
  if(NOT EXISTS ${VL_BROTLI_SOURCE_DIR}/c/dec/decode.c)
    message(FATAL_ERROR "Brotli sources not found in ${VL_BROTLI_SOURCE_DIR}: run scripts/setup")
  endif()
  file(GLOB _brotli_common ${VL_BROTLI_SOURCE_DIR}/c/common/*.c)
  file(GLOB _brotli_dec ${VL_BROTLI_SOURCE_DIR}/c/dec/*.c)
  add_library(vl_brotlidec STATIC ${_brotli_common} ${_brotli_dec})
  target_include_directories(vl_brotlidec SYSTEM PUBLIC ${VL_BROTLI_SOURCE_DIR}/c/include)
  target_compile_options(vl_brotlidec PRIVATE -w -O2)
else()
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(BROTLIDEC REQUIRED IMPORTED_TARGET libbrotlidec)
  pkg_check_modules(BROTLIENC REQUIRED IMPORTED_TARGET libbrotlienc)
  add_library(vl_brotlidec INTERFACE)
  target_link_libraries(vl_brotlidec INTERFACE PkgConfig::BROTLIDEC)
endif()

# GoogleTest, built from Debian's sources for both builds.
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/deps/googletest EXCLUDE_FROM_ALL SYSTEM)

# GTK 3 + WebKitGTK 4.1 for the Linux window.
if(NOT WIN32)
  pkg_check_modules(GTK REQUIRED IMPORTED_TARGET gtk+-3.0)
  pkg_check_modules(WEBKIT REQUIRED IMPORTED_TARGET webkit2gtk-4.1)
endif()

# A test program: one GoogleTest binary whose cases are registered with CTest. Under the
# windows build they run through wine (CMAKE_CROSSCOMPILING_EMULATOR).
function(vl_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROPERTIES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gmock GTest::gtest_main)
  # One CTest entry per program: under wine every start costs a second, so the cases of a
  # program run in one process.
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  if(ARG_PROPERTIES)
    set_tests_properties(${name} PROPERTIES ${ARG_PROPERTIES})
  endif()
endfunction()
