// The JSON form of the records and the setup state.

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "foundation_support.hpp"
#include "install_path.hpp"
#include "records.hpp"
#include "registry_entries.hpp"
#include "setup_state.hpp"

namespace vl {
namespace {

// Each case compares a serializer's output with exact text, which fixes key order, the lack of
// whitespace, null for an absent optional and non-ASCII text written unescaped, all byte for byte.
TEST(Records, AreCompactObjectsWithEveryKeyInOrder) {
  struct Case {
    std::string json, expected;
  };
  const Case cases[] = {
      {serialize_setup_state({"install", "0.8.0", "C:\\Users\\u\\AppData\\Local\\Vorlane",
                              std::nullopt, 37913600}),
       R"({"mode":"install","version":"0.8.0","default_dir":"C:\\Users\\u\\AppData\\Local\\Vorlane","existing_install":null,"payload_size_bytes":37913600})"},
      {serialize_setup_state({"install", "0.8.0", "D:\\V", ExistingInstall{"D:\\Apps\\Vorlane", ""},
                              37913600}),
       R"({"mode":"install","version":"0.8.0","default_dir":"D:\\V","existing_install":{"install_dir":"D:\\Apps\\Vorlane","version":""},"payload_size_bytes":37913600})"},
      {serialize_existing_install({"D:\\Apps\\Vorlane", "0.7.2"}),
       R"({"install_dir":"D:\\Apps\\Vorlane","version":"0.7.2"})"},
      {serialize_setup_progress({100, "安装已完成", "Vorlane 已就绪"}),
       R"({"percent":100,"stage":"安装已完成","detail":"Vorlane 已就绪"})"},
      {serialize_setup_progress({0, "", ""}), R"({"percent":0,"stage":"","detail":""})"},
      {serialize_setup_done({true, std::nullopt}), R"({"ok":true,"error":null})"},
      {serialize_setup_done({false, std::string("写入 NoModify 失败: x (os error 5)")}),
       R"j({"ok":false,"error":"写入 NoModify 失败: x (os error 5)"})j"},
      {serialize_setup_done({false, std::string()}), R"({"ok":false,"error":""})"},
  };
  // The texts are compared as strings rather than parsed, because a parser would hide both key
  // order and spacing.
  for (const auto& c : cases) EXPECT_EQ(c.json, c.expected);
  std::string field;
  // The largest 64-bit unsigned value checks that the size field is written with all twenty digits
  // as a plain unsigned integer.
  write_payload_size_field(field, 18446744073709551615ull);
  EXPECT_EQ(field, R"("payload_size_bytes":18446744073709551615)");
}

// Parsing each output back with nlohmann::json proves that quotes, backslashes, control
// characters, an embedded NUL, U+2028, U+2029 and DEL are escaped into valid JSON that decodes to
// the same bytes.
TEST(Records, AwkwardTextRoundTripsThroughAJsonParser) {
  // The NUL case passes the length 12 explicitly, because building a string from the bare literal
  // would stop at the NUL.
  const std::string texts[] = {
      "quote \" and backslash \\ and slash /",
      "C:\\Users\\\"x\"\\",
      std::string("controls \x01\x07\b\f\n\r\t\x1f end"),
      std::string("nul \0 inside", 12),
      "中文 ，（） — \U0001F600 \u2028\u2029 \x7f",
      "",
  };
  for (const auto& t : texts) {
    const auto state =
        nlohmann::json::parse(serialize_setup_state({"install", "0.8.0", t, ExistingInstall{t, t}, 1}));
    EXPECT_EQ(state["default_dir"], t);
    EXPECT_EQ(state["existing_install"]["install_dir"], t);
    EXPECT_EQ(state["existing_install"]["version"], t);
    const auto progress = nlohmann::json::parse(serialize_setup_progress({42, t, t}));
    EXPECT_EQ(progress["stage"], t);
    EXPECT_EQ(progress["detail"], t);
    // The percent must come out as an unsigned JSON number, not as a string or a signed value.
    EXPECT_TRUE(progress["percent"].is_number_unsigned());
    const auto done = nlohmann::json::parse(serialize_setup_done({false, t}));
    EXPECT_EQ(done["error"], t);
  }
}

// Valid UTF-8 is copied through unchanged, while each ill-formed byte (0xff and 0xfe here) becomes
// one U+FFFD, so the output always parses.
TEST(Records, NonAsciiTextIsWrittenAsUtf8AndBrokenBytesAsReplacement) {
  EXPECT_EQ(serialize_setup_progress({5, "检查安装路径", "é"}),
            "{\"percent\":5,\"stage\":\"检查安装路径\",\"detail\":\"é\"}");
  const std::string json = serialize_setup_done({false, std::string("bad \xff\xfe byte")});
  const auto parsed = nlohmann::json::parse(json);  // throws on ill-formed UTF-8
  EXPECT_EQ(parsed["error"], "bad \uFFFD\uFFFD byte");
}

// get_setup_state is checked against the same helpers it draws on, so the test holds on any
// machine whether or not an install already exists.
TEST(SetupState, ReportsTheInstallersOwnFacts) {
  const SetupState state = get_setup_state();
  EXPECT_EQ(state.mode, "install");
  EXPECT_EQ(state.version, "0.8.0");
  EXPECT_EQ(state.default_dir, default_install_dir());
  EXPECT_EQ(state.existing_install, read_existing_install());
  EXPECT_EQ(state.payload_size_bytes, payload_unpacked_size());
  const auto json = nlohmann::json::parse(serialize_setup_state(state));
  std::vector<std::string> keys;
  for (auto it = json.begin(); it != json.end(); ++it) keys.push_back(it.key());
  // nlohmann::json sorts keys; the order itself is checked on the text above.
  EXPECT_EQ(keys.size(), 5u);
  EXPECT_TRUE(json["payload_size_bytes"].is_number_unsigned());
}

}  // namespace
}  // namespace vl
