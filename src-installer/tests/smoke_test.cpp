/*
 * Checks that the JSON and Brotli libraries are found and linked.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <brotli/decode.h>

TEST(Smoke, JsonAndBrotliLink) {
  EXPECT_EQ(nlohmann::json::parse(R"({"a":1})")["a"], 1);
  EXPECT_NE(BrotliDecoderVersion(), 0u);
}
