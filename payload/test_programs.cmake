# Programs and paths for the installer's tests.
#
# install_driver runs the install job in a process of its own, so that a test can end that
# process in the middle of the unpack. The test program learns where the driver, the stand-in
# programs and the payload stream are through compile definitions.

if(NOT TARGET vl_installer)
  return()
endif()

add_executable(install_driver ${CMAKE_SOURCE_DIR}/src-installer/tests/helpers/install_driver.cpp)
target_link_libraries(install_driver PRIVATE vl_installer)

if(TARGET installer_tests)
  target_compile_definitions(installer_tests PRIVATE
    ${VL_PAYLOAD_TEST_DEFINITIONS}
    "VL_INSTALL_DRIVER=\"$<$<BOOL:${WIN32}>:Z:>$<TARGET_FILE:install_driver>\"")
  add_dependencies(installer_tests install_driver vorlane_standin vl_payload_files)
endif()
