# Loading screen unit test, against the recording GL and DevIL stand-ins.
# The source is compiled in directly: shell_core brings the platform layer,
# and with it the real GL.
add_executable(loading_screen_test
  ${CMAKE_CURRENT_LIST_DIR}/loading_screen_test.cpp
  ${CMAKE_SOURCE_DIR}/shell/loading_screen.cpp)
target_link_libraries(loading_screen_test PRIVATE render gl_record il_record GTest::gtest_main)
gtest_discover_tests(loading_screen_test DISCOVERY_MODE PRE_TEST)
