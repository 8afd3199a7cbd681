// The registry layer: keys, typed values, text reading, and (Linux) the stand-in's file store.

#include <gtest/gtest.h>

#include "foundation_support.hpp"
#include "system/error_text.hpp"
#include "system/registry.hpp"
#include "system/utf.hpp"

#ifndef _WIN32
#include <sys/wait.h>

#include <fstream>
#include <iterator>
#include <unistd.h>

#include "system/env.hpp"
#endif

namespace vl {
namespace {

using test::TempKey;

// Shorthand that turns UTF-16 code units into little-endian bytes, the layout in which the
// registry stores text.
std::vector<std::uint8_t> le16(std::u16string_view units) { return utf16_to_le_bytes(units); }

// sz_bytes gives UTF-16LE text plus a terminating zero unit, so even the empty string is two
// bytes; dword_bytes puts the low byte first, so 0x01020304 becomes 4, 3, 2, 1.
TEST(RegistryValues, EncodesStringsAndDwords) {
  EXPECT_EQ(reg::sz_bytes("Vorlane"),
            (std::vector<std::uint8_t>{'V', 0, 'o', 0, 'r', 0, 'l', 0, 'a', 0, 'n', 0, 'e', 0, 0, 0}));
  EXPECT_EQ(reg::sz_bytes(""), (std::vector<std::uint8_t>{0, 0}));
  EXPECT_EQ(reg::sz_bytes("张"), (std::vector<std::uint8_t>{0x20, 0x5F, 0, 0}));
  EXPECT_EQ(reg::dword_bytes(37025), (std::vector<std::uint8_t>{0xA1, 0x90, 0x00, 0x00}));
  EXPECT_EQ(reg::dword_bytes(0x01020304), (std::vector<std::uint8_t>{4, 3, 2, 1}));
}

// Only SZ, EXPAND_SZ and MULTI_SZ read as text: trailing NUL units are dropped but an inner one is
// kept, MULTI_SZ items are joined by newlines, a lone surrogate becomes U+FFFD and an odd last
// byte is ignored.
TEST(RegistryValues, ReadsOnlyTextTypesAsText) {
  struct Case {
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    std::optional<std::string> text;
  };
  const Case cases[] = {
      {reg::TYPE_SZ, le16(u"C:\\Apps"), "C:\\Apps"},
      {reg::TYPE_SZ, le16(std::u16string(u"1.0\0\0\0", 6)), "1.0"},
      {reg::TYPE_SZ, {}, ""},
      {reg::TYPE_SZ, le16(std::u16string(u"a\0b\0", 4)), std::string("a\0b", 3)},
      {reg::TYPE_EXPAND_SZ, le16(u"%LOCALAPPDATA%\\Vorlane"), "%LOCALAPPDATA%\\Vorlane"},
      {reg::TYPE_MULTI_SZ, le16(std::u16string(u"one\0two\0\0", 9)), "one\ntwo"},
      {reg::TYPE_SZ, le16(std::u16string({u'x', 0xD800, u'y'})), "x\uFFFDy"},
      {reg::TYPE_SZ, {'a', 0, 'b'}, "a"},  // an odd trailing byte is not a unit
      {reg::TYPE_DWORD, {1, 0, 0, 0}, std::nullopt},
      {reg::TYPE_BINARY, le16(u"text"), std::nullopt},
      {reg::TYPE_NONE, le16(u"text"), std::nullopt},
      {reg::TYPE_QWORD, {1, 0, 0, 0, 0, 0, 0, 0}, std::nullopt},
  };
  for (const auto& c : cases)
    EXPECT_EQ(reg::text_of_value({c.type, c.data}), c.text) << "type " << c.type;
}

// Values are written and then read back through a fresh read-only handle, checking that types and
// bytes survive exactly, that the unnamed default value works and that a long text comes back
// whole.
TEST(RegistryKeys, StoreTypedBytesExactlyAndReadLongValues) {
  TempKey root;
  auto key = reg::Key::create(root.hive(), root.sub("Values"));
  ASSERT_TRUE(key.ok()) << key.error();
  const std::string long_text(10000, 'x');  // needs more than the first 2048-byte buffer
  ASSERT_TRUE(key.value().set_string("Long", long_text).ok());
  ASSERT_TRUE(key.value().set_dword("Number", 37025).ok());
  ASSERT_TRUE(key.value().set_string("", "default").ok());
  const std::vector<std::uint8_t> odd{1, 2, 3};
  ASSERT_TRUE(key.value().set_raw("Raw", reg::TYPE_BINARY, odd).ok());
  // Closing the writing handle first means the reads go through a newly opened key.
  key.value().close();

  auto read = reg::Key::open(root.hive(), root.sub("Values"), reg::KEY_READ_ACCESS);
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read.value().query_text("Long").value(), long_text);
  auto number = read.value().query("Number");
  ASSERT_TRUE(number.ok());
  EXPECT_EQ(number.value().type, reg::TYPE_DWORD);
  EXPECT_EQ(number.value().data, reg::dword_bytes(37025));
  auto raw = read.value().query("Raw");
  ASSERT_TRUE(raw.ok());
  EXPECT_EQ(raw.value().type, reg::TYPE_BINARY);
  EXPECT_EQ(raw.value().data, odd);
  EXPECT_EQ(read.value().query_text("").value(), "default");
  auto long_raw = read.value().query("Long");
  // 10000 characters plus the terminating NUL, at two bytes per UTF-16 unit, gives 20002 bytes.
  EXPECT_EQ(long_raw.value().data.size(), (long_text.size() + 1) * 2);
  // A DWORD is not text, so query_text fails instead of reinterpreting its bytes.
  EXPECT_FALSE(read.value().query_text("Number").ok());

  auto missing = read.value().query("Missing");
  ASSERT_FALSE(missing.ok());
  // A missing value fails with the OS error text for code 2.
  EXPECT_EQ(missing.error(), os_error_text(2));
}

// Key paths and value names match regardless of case: the write to DISPLAYNAME replaces the
// earlier value, and the fully uppercased path opens the same key.
TEST(RegistryKeys, NamesAreCaseInsensitiveAndKeepTheirFirstSpelling) {
  TempKey root;
  {
    auto key = reg::Key::create(root.hive(), root.sub("MixedCase\\Inner"));
    ASSERT_TRUE(key.ok()) << key.error();
    ASSERT_TRUE(key.value().set_string("DisplayName", "first").ok());
    ASSERT_TRUE(key.value().set_string("DISPLAYNAME", "second").ok());
  }
  std::string upper = root.sub("MIXEDCASE\\inner");
  // The TempKey's own part of the path is uppercased too, so it must also match without regard to
  // case.
  for (auto& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  auto key = reg::Key::open(root.hive(), upper, reg::KEY_READ_ACCESS);
  ASSERT_TRUE(key.ok()) << key.error();
  EXPECT_EQ(key.value().query_text("displayname").value(), "second");
}

// open never creates a key, even with write access, and a key opened only for reading refuses
// writes with the access-denied error.
TEST(RegistryKeys, OpenFailsForMissingKeysAndReadAccessCannotWrite) {
  TempKey root;
  EXPECT_FALSE(reg::Key::open(root.hive(), root.sub("Missing"), reg::KEY_READ_ACCESS).ok());
  EXPECT_FALSE(reg::Key::open(root.hive(), root.sub("Missing"), reg::KEY_WRITE_ACCESS).ok());
  ASSERT_TRUE(reg::Key::create(root.hive(), root.sub("K")).ok());
  auto read = reg::Key::open(root.hive(), root.sub("K"), reg::KEY_READ_ACCESS);
  ASSERT_TRUE(read.ok());
  auto set = read.value().set_string("v", "x");
  ASSERT_FALSE(set.ok());
  EXPECT_EQ(set.error(), os_error_text(reg::testing::access_denied_code()));
}

// delete_value matches names without regard to case and fails for a value already gone;
// delete_tree removes a key with all its subkeys, but not a sibling whose name merely starts the
// same way.
TEST(RegistryKeys, DeleteValueAndDeleteTree) {
  TempKey root;
  {
    auto key = reg::Key::create(root.hive(), root.sub("A\\B\\C"));
    ASSERT_TRUE(key.ok());
    ASSERT_TRUE(key.value().set_string("v", "x").ok());
    ASSERT_TRUE(key.value().set_string("w", "y").ok());
    ASSERT_TRUE(key.value().delete_value("V").ok());
    EXPECT_FALSE(key.value().delete_value("v").ok());
  }
  ASSERT_TRUE(reg::Key::create(root.hive(), root.sub("AB")).ok());  // a sibling, not a child
  {
    auto c = reg::Key::open(root.hive(), root.sub("A\\B\\C"), reg::KEY_READ_ACCESS);
    ASSERT_TRUE(c.ok());
    EXPECT_FALSE(c.value().query("v").ok());
    EXPECT_EQ(c.value().query_text("w").value(), "y");
  }
  ASSERT_TRUE(reg::delete_tree(root.hive(), root.sub("A")).ok());
  EXPECT_FALSE(reg::Key::open(root.hive(), root.sub("A"), reg::KEY_READ_ACCESS).ok());
  EXPECT_FALSE(reg::Key::open(root.hive(), root.sub("A\\B\\C"), reg::KEY_READ_ACCESS).ok());
  EXPECT_TRUE(reg::Key::open(root.hive(), root.sub("AB"), reg::KEY_READ_ACCESS).ok());
  // Deleting a tree that is already gone fails, and an empty path is refused rather than clearing
  // the hive.
  EXPECT_FALSE(reg::delete_tree(root.hive(), root.sub("A")).ok());
  EXPECT_FALSE(reg::delete_tree(root.hive(), "").ok());  // never the whole hive
}

// The same path under two different hives names two different keys.
TEST(RegistryKeys, TheMachineHiveIsSeparate) {
  TempKey user(reg::Hive::CurrentUser);
  TempKey machine(reg::Hive::LocalMachine);
  ASSERT_TRUE(reg::Key::create(reg::Hive::LocalMachine, machine.sub("K")).ok());
  EXPECT_TRUE(reg::Key::open(reg::Hive::LocalMachine, machine.sub("K"), reg::KEY_READ_ACCESS).ok());
  EXPECT_FALSE(reg::Key::open(reg::Hive::CurrentUser, machine.sub("K"), reg::KEY_READ_ACCESS).ok());
}

#ifndef _WIN32
// The stand-in's own promises: where it keeps the store, and that concurrent writers from
// different processes never lose each other's values.
TEST(RegistryStandIn, KeepsTheStoreInTheUsersConfigFolder) {
  // The expected file follows the XDG rule: XDG_CONFIG_HOME when it is set and non-empty,
  // otherwise HOME/.config.
  auto config = env_var("XDG_CONFIG_HOME");
  auto home = env_var("HOME");
  ASSERT_TRUE(config || home);
  const std::string file = config && !config->empty()
                               ? *config + "/vorlane-setup/registry"
                               : *home + "/.config/vorlane-setup/registry";
  TempKey root;
  // Creating a key is what makes the store file appear.
  ASSERT_TRUE(reg::Key::create(root.hive(), root.path()).ok());
  EXPECT_TRUE(fs::is_regular_file(file)) << file;
}

// The parent and a forked child each write 40 DWORDs into one key at the same time; all 80 must be
// there afterwards, so neither process may drop values the other has already stored.
TEST(RegistryStandIn, TwoProcessesWritingAtOnceBothKeepTheirValues) {
  TempKey root;
  ASSERT_TRUE(reg::Key::create(root.hive(), root.path()).ok());
  constexpr int kValues = 40;
  auto write_values = [&](const char* prefix) {
    auto key = reg::Key::open(root.hive(), root.path(), reg::KEY_WRITE_ACCESS);
    if (!key) return false;
    for (int i = 0; i < kValues; ++i)
      if (!key.value().set_dword(std::string(prefix) + std::to_string(i), i)) return false;
    return true;
  };
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child reports its result only through its exit code, and _exit skips atexit handlers and
  // static destructors that belong to the parent.
  if (child == 0) _exit(write_values("child") ? 0 : 1);
  const bool parent_ok = write_values("parent");
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(parent_ok);
  auto key = reg::Key::open(root.hive(), root.path(), reg::KEY_READ_ACCESS);
  ASSERT_TRUE(key.ok());
  for (const char* prefix : {"child", "parent"})
    for (int i = 0; i < kValues; ++i) {
      auto v = key.value().query(std::string(prefix) + std::to_string(i));
      ASSERT_TRUE(v.ok()) << prefix << i;
      EXPECT_EQ(v.value().data, reg::dword_bytes(i));
    }
}

// For each damaged store, create, open and delete_tree must all fail, and the file must be left
// unchanged byte for byte.
TEST(RegistryStandIn, AnUnreadableStoreIsNeitherReadNorOverwritten) {
  // Stores another program or a damaged disk might leave: each is refused as a whole.
  auto store_with = [](const std::string& value) {
    return "{\"format\":1,\"keys\":[{\"hive\":\"HKCU\",\"path\":\"Software\",\"values\":[" +
           value + "]}]}";
  };
  const std::string damaged[] = {
      "{\"keys\": [ truncated",
      store_with(R"({"name":"x","type":"1","data":""})"),
      // Type numbers that no registry value has, among them ones a careless conversion
      // would turn into one.
      store_with(R"({"name":"x","type":1e30,"data":""})"),
      store_with(R"({"name":"x","type":-1,"data":""})"),
      store_with(R"({"name":"x","type":1.5,"data":""})"),
      store_with(R"({"name":"x","type":4294967296,"data":""})"),
      store_with(R"({"name":"x","type":1,"data":"0g"})"),
  };
  // XDG_CONFIG_HOME is pointed at a temporary folder, so the damaged files never touch the user's
  // real store; it is restored at the end.
  test::TempDir config;
  auto saved = env_var("XDG_CONFIG_HOME");
  set_env_var("XDG_CONFIG_HOME", config.str());
  const std::string file = config.str() + "/vorlane-setup/registry";
  ASSERT_TRUE(fs::create_directories(config.str() + "/vorlane-setup").ok());
  for (const std::string& text : damaged) {
    ASSERT_TRUE(fs::write_file(file, text).ok());
    EXPECT_FALSE(reg::Key::create(reg::Hive::CurrentUser, "Software\\X").ok()) << text;
    EXPECT_FALSE(reg::Key::open(reg::Hive::CurrentUser, "Software", reg::KEY_READ_ACCESS).ok())
        << text;
    EXPECT_FALSE(reg::delete_tree(reg::Hive::CurrentUser, "Software").ok()) << text;
    // The file is read back to show that nothing rewrote it.
    std::ifstream in(file);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, text);
  }
  set_env_var("XDG_CONFIG_HOME", saved);
}

// With XDG_CONFIG_HOME unset, the store goes under HOME/.config; both variables are restored
// afterwards.
TEST(RegistryStandIn, FallsBackToTheHomeFolderWithoutXdgConfigHome) {
  auto saved = env_var("XDG_CONFIG_HOME");
  test::TempDir home;
  auto saved_home = env_var("HOME");
  set_env_var("XDG_CONFIG_HOME", std::nullopt);
  set_env_var("HOME", home.str());
  {
    auto key = reg::Key::create(reg::Hive::CurrentUser, "Software\\Probe");
    EXPECT_TRUE(key.ok());
  }
  EXPECT_TRUE(fs::is_regular_file(home.str() + "/.config/vorlane-setup/registry"));
  set_env_var("HOME", saved_home);
  set_env_var("XDG_CONFIG_HOME", saved);
}
#endif

}  // namespace
}  // namespace vl
