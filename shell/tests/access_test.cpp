#include <gtest/gtest.h>
#include <shell/access.hpp>
TEST(Glob, X) { EXPECT_TRUE(shell::glob_match("a*", "abc")); }
