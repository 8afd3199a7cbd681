# Sanitizer builds of the linux build (presets linux-asan and linux-tsan).
#
#   VL_SANITIZE=address   AddressSanitizer + UndefinedBehaviorSanitizer; every report ends
#                         the program (no recovery)
#   VL_SANITIZE=thread    ThreadSanitizer
#   VL_FUZZ=ON            with address: also the libFuzzer targets of fuzz/; every object is
#                         built with the fuzzer's coverage hooks so the targets see into the
#                         libraries
#
# The flags go on every target of the tree, GoogleTest included, so that containers and
# callbacks crossing library borders are checked on both sides.

# A target that is data rather than code under test (the stand-in program carried as the
# payload) is built without the sanitizers: their runtime would make it larger than the
# sizes the tests pad it to.
function(vl_build_unsanitized target)
  if(VL_SANITIZE)
    set_target_properties(${target} PROPERTIES COMPILE_OPTIONS "" LINK_OPTIONS "")
  endif()
endfunction()

# A GUI suite under AddressSanitizer takes full allocation stacks, so that the suppressions of
# what GTK and fontconfig keep for the life of the process (tests/lsan.supp) can match.
function(vl_gui_test_stacks test)
  if(VL_SANITIZE STREQUAL "address")
    set_property(TEST ${test} APPEND PROPERTY ENVIRONMENT_MODIFICATION
                 "ASAN_OPTIONS=string_append::fast_unwind_on_malloc=0")
  endif()
endfunction()

set(VL_SANITIZE "" CACHE STRING "Sanitizer build: address (ASan + UBSan) or thread (TSan)")
option(VL_FUZZ "Build the libFuzzer targets in fuzz/ (needs clang and VL_SANITIZE=address)" OFF)

if(VL_SANITIZE STREQUAL "")
  if(VL_FUZZ)
    message(FATAL_ERROR "VL_FUZZ needs VL_SANITIZE=address")
  endif()
  return()
endif()
if(WIN32)
  message(FATAL_ERROR "Sanitizer builds are made for the linux build only")
endif()

if(VL_SANITIZE STREQUAL "address")
  # Without the vptr check: GTK's JavaScript engine releases its own objects through the
  # copies of libstdc++'s inline shared_ptr code in our program, whose check then cannot see
  # the engine's (hidden) type information and reports a mismatch that is none.
  set(_vl_san -fsanitize=address,undefined -fno-sanitize=vptr -fno-sanitize-recover=all)
  # Bounds checks of the standard library's containers come almost for free here.
  add_compile_definitions(_GLIBCXX_ASSERTIONS)
elseif(VL_SANITIZE STREQUAL "thread")
  set(_vl_san -fsanitize=thread)
else()
  message(FATAL_ERROR "VL_SANITIZE must be address or thread, not '${VL_SANITIZE}'")
endif()

add_compile_options(${_vl_san} -fno-omit-frame-pointer)
add_link_options(${_vl_san})

if(VL_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang" OR NOT VL_SANITIZE STREQUAL "address")
    message(FATAL_ERROR "VL_FUZZ needs clang and VL_SANITIZE=address")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()
