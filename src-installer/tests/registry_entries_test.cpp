// The installation's registry entries, written and read under keys of the test's own.

#include <gtest/gtest.h>

#include "foundation_support.hpp"
#include "registry_entries.hpp"
#include "system/error_text.hpp"
#include "system/fs.hpp"
#include "system/registry.hpp"
#include "system/utf.hpp"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vl {
namespace {

using test::TempDir;
using test::TempKey;

// The fixture points all three RegistryKeys at subkeys of a TempKey in the current-user hive, so
// the code under test never writes to the real uninstall, product or Run keys.
class RegistryEntries : public ::testing::Test {
 protected:
  // The Run key is only named here, not created; later tests depend on its absence to show that
  // nothing creates it unasked.
  RegistryEntries() {
    keys_.uninstall = root_.sub("Uninstall\\Vorlane");
    keys_.product = root_.sub("Vorlane\\Vorlane");
    keys_.run = root_.sub("Run");
  }
  // Injected failures are cleared on teardown, so a fail_value set in one test cannot leak into
  // the next.
  ~RegistryEntries() override { reg::testing::clear_failures(); }

  // Returns nullopt both for a missing key and for a missing value, so tests can compare directly
  // with an expected RawValue or just check has_value.
  std::optional<reg::RawValue> value(const std::string& key, std::string_view name) {
    auto k = reg::Key::open(reg::Hive::CurrentUser, key, reg::KEY_READ_ACCESS);
    if (!k) return std::nullopt;
    auto v = k.value().query(name);
    if (!v) return std::nullopt;
    return std::move(v).value();
  }
  bool key_exists(const std::string& key) {
    return reg::Key::open(reg::Hive::CurrentUser, key, reg::KEY_READ_ACCESS).ok();
  }
  // Creates the key if needed and writes text with the given type; an ASSERT failure here ends
  // only this helper, not the calling test.
  void set_text(const std::string& key, std::string_view name, std::string_view text,
                std::uint32_t type = reg::TYPE_SZ) {
    auto k = reg::Key::create(reg::Hive::CurrentUser, key);
    ASSERT_TRUE(k.ok()) << k.error();
    ASSERT_TRUE(k.value().set_raw(name, type, reg::sz_bytes(text)).ok());
  }

  TempKey root_;
  RegistryKeys keys_;
};

// Builds expected values with the same encoders the code under test uses, so each comparison
// covers both the type and the exact bytes.
reg::RawValue sz(std::string_view text) { return {reg::TYPE_SZ, reg::sz_bytes(text)}; }
reg::RawValue dword(std::uint32_t v) { return {reg::TYPE_DWORD, reg::dword_bytes(v)}; }

// A trailing separator on the folder is not doubled in the program path, while InstallLocation
// keeps the folder exactly as given; on Windows a bare drive joins as that drive's root.
TEST_F(RegistryEntries, AFirstInstallWritesTheNineValuesAndTheProductKeyByteForByte) {
  struct Case {
    std::string folder, program;
  };
#ifdef _WIN32
  const Case cases[] = {
      {"D:\\Apps\\Vorlane", "D:\\Apps\\Vorlane\\vorlane.exe"},
      {"D:\\Apps\\Vorlane\\", "D:\\Apps\\Vorlane\\vorlane.exe"},
      {"C:\\Users\\张三\\Vorlane", "C:\\Users\\张三\\Vorlane\\vorlane.exe"},
      {"D:", "D:\\vorlane.exe"},
  };
#else
  const Case cases[] = {
      {"/opt/apps/Vorlane", "/opt/apps/Vorlane/vorlane.exe"},
      {"/opt/apps/Vorlane/", "/opt/apps/Vorlane/vorlane.exe"},
      {"/home/张三/Vorlane", "/home/张三/Vorlane/vorlane.exe"},
  };
#endif
  // The cases share the same keys without any clearing, so each write must overwrite every value
  // the previous case left behind.
  for (const auto& c : cases) {
    ASSERT_TRUE(write_uninstall_entry(c.folder, "0.8.0", 37913600, keys_).ok());
    // EstimatedSize is the payload size in whole KiB: 37913600 / 1024 = 37025 exactly.
    const std::pair<const char*, reg::RawValue> expected[] = {
        {"DisplayName", sz("Vorlane")},
        {"DisplayVersion", sz("0.8.0")},
        {"Publisher", sz("Vorlane")},
        {"DisplayIcon", sz(c.program + ",0")},
        {"InstallLocation", sz(c.folder)},
        {"UninstallString", sz("\"" + c.program + "\" --uninstall")},
        {"EstimatedSize", dword(37025)},
        {"NoModify", dword(1)},
        {"NoRepair", dword(1)},
    };
    for (const auto& [name, v] : expected) EXPECT_EQ(value(keys_.uninstall, name), v) << name;
    EXPECT_EQ(value(keys_.product, ""), sz(c.folder));
    // Writing the uninstall entry never creates the Run key.
    EXPECT_FALSE(key_exists(keys_.run));
  }
  // The exact bytes of one text and of the size.
  EXPECT_EQ(value(keys_.uninstall, "DisplayName")->data,
            (std::vector<std::uint8_t>{'V', 0, 'o', 0, 'r', 0, 'l', 0, 'a', 0, 'n', 0, 'e', 0, 0, 0}));
  // These are the same four bytes that dword_bytes(37025) yields, with the low byte first.
  EXPECT_EQ(value(keys_.uninstall, "EstimatedSize")->data,
            (std::vector<std::uint8_t>{0xA1, 0x90, 0, 0}));
}

// The byte count is divided by 1024 rounding down, then cut to 32 bits: 1023 gives 0, and 2^42 +
// 2048 bytes is 2^32 + 2 KiB, which wraps to 2.
TEST_F(RegistryEntries, EstimatedSizeIsWholeKibibytesKeptIn32Bits) {
  const std::pair<std::uint64_t, std::uint32_t> cases[] = {
      {37913600, 37025}, {1023, 0}, {1024, 1}, {(std::uint64_t(1) << 42) + 2048, 2}};
  for (const auto& [bytes, kib] : cases) {
    ASSERT_TRUE(write_uninstall_entry("x", "0.8.0", bytes, keys_).ok());
    EXPECT_EQ(value(keys_.uninstall, "EstimatedSize"), dword(kib)) << bytes;
  }
}

// write_uninstall_entry sets its own values over the existing key without clearing it, so values
// and subkeys left by others survive and only DisplayName is replaced.
TEST_F(RegistryEntries, ValuesLeftByAnotherToolStay) {
  set_text(keys_.uninstall, "Comments", "kept");
  set_text(keys_.uninstall, "DisplayName", "Old name");
  set_text(keys_.uninstall + "\\Sub", "x", "kept too");
  set_text(keys_.product, "Extra", "kept as well");
  ASSERT_TRUE(write_uninstall_entry("C:\\V", "0.8.0", 37913600, keys_).ok());
  EXPECT_EQ(value(keys_.uninstall, "Comments"), sz("kept"));
  EXPECT_EQ(value(keys_.uninstall, "DisplayName"), sz("Vorlane"));
  EXPECT_EQ(value(keys_.uninstall + "\\Sub", "x"), sz("kept too"));
  EXPECT_EQ(value(keys_.product, "Extra"), sz("kept as well"));
}

// The nine values are written in this fixed order, and the first failure returns at once: when the
// k-th value fails, exactly the k values before it exist and the product key is never created.
TEST_F(RegistryEntries, AFailingValueStopsTheRestAndKeepsWhatWasWritten) {
  const char* order[] = {"DisplayName",     "DisplayVersion",  "Publisher",
                         "DisplayIcon",     "InstallLocation", "UninstallString",
                         "EstimatedSize",   "NoModify",        "NoRepair"};
  const std::string denied = os_error_text(reg::testing::access_denied_code());
  for (std::size_t failing = 0; failing < std::size(order); ++failing) {
    (void)reg::delete_tree(reg::Hive::CurrentUser, root_.path());
    // Earlier injections are dropped, so exactly one value fails per round.
    reg::testing::clear_failures();
    reg::testing::fail_value(keys_.uninstall, order[failing], reg::testing::access_denied_code());
    auto r = write_uninstall_entry("C:\\V", "0.8.0", 37913600, keys_);
    ASSERT_FALSE(r.ok());
    // The error puts the failing value's name inside a fixed text, followed by the OS message for
    // the injected code.
    EXPECT_EQ(r.error(), "写入 " + std::string(order[failing]) + " 失败: " + denied);
    for (std::size_t i = 0; i < std::size(order); ++i)
      EXPECT_EQ(value(keys_.uninstall, order[i]).has_value(), i < failing)
          << order[i] << " with " << order[failing] << " failing";
    EXPECT_FALSE(key_exists(keys_.product)) << order[failing];
  }
}

// The product key's default value is written only after all nine uninstall values, so its failure
// leaves the uninstall entry complete and the product key created but empty.
TEST_F(RegistryEntries, AFailingProductValueIsReportedAfterTheUninstallEntry) {
  reg::testing::fail_value(keys_.product, "", reg::testing::access_denied_code());
  auto r = write_uninstall_entry("C:\\V", "0.8.0", 37913600, keys_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "写入默认安装目录失败: " + os_error_text(reg::testing::access_denied_code()));
  EXPECT_TRUE(value(keys_.uninstall, "NoRepair").has_value());
  EXPECT_TRUE(key_exists(keys_.product));
  EXPECT_FALSE(value(keys_.product, "").has_value());
}

// Turning autostart on writes the quoted program path plus --autostart under its own value name;
// turning it off deletes only that value and keeps the other entries in the Run key.
TEST_F(RegistryEntries, AutostartOnWritesTheQuotedCommandAndOffRemovesOnlyIt) {
  const std::string program = path::join(path::join("base", "Vorlane"), "vorlane.exe");
  set_text(keys_.run, "OtherApp", "other.exe");
  ASSERT_TRUE(set_autostart(program, true, keys_).ok());
  EXPECT_EQ(value(keys_.run, "Vorlane"), sz("\"" + program + "\" --autostart"));
  ASSERT_TRUE(set_autostart(program, false, keys_).ok());
  EXPECT_FALSE(value(keys_.run, "Vorlane").has_value());
  EXPECT_EQ(value(keys_.run, "OtherApp"), sz("other.exe"));
  // Off again: the value is already gone, still success.
  EXPECT_TRUE(set_autostart(program, false, keys_).ok());
}

// Turning autostart off when the Run key does not exist succeeds without creating the key.
TEST_F(RegistryEntries, AutostartOffWithoutARunKeyCreatesNone) {
  ASSERT_TRUE(set_autostart("C:\\V\\vorlane.exe", false, keys_).ok());
  EXPECT_FALSE(key_exists(keys_.run));
}

// A failed write of the Run value is reported with a fixed prefix followed by the OS error text.
TEST_F(RegistryEntries, AutostartOnReportsAFailingValue) {
  reg::testing::fail_value(keys_.run, "Vorlane", reg::testing::access_denied_code());
  auto r = set_autostart("C:\\V\\vorlane.exe", true, keys_);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "写入开机自启注册表失败: " + os_error_text(reg::testing::access_denied_code()));
}

// read_existing_install uses InstallLocation with DisplayVersion when that folder holds the
// program as a regular file; otherwise it falls back to the product key's default value with an
// empty version; surrounding blanks and quotes are stripped, but a blank just inside the quotes is
// kept.
TEST_F(RegistryEntries, FindsTheExistingInstallFromItsSources) {
  TempDir dir;
  const std::string app = dir / "app";         // holds vorlane.exe
  const std::string empty = dir / "empty";     // holds nothing
  const std::string direxe = dir / "direxe";   // vorlane.exe is a folder
  ASSERT_TRUE(fs::create_directories(app).ok());
  ASSERT_TRUE(fs::write_file(path::join(app, "vorlane.exe"), "MZ").ok());
  ASSERT_TRUE(fs::create_directories(empty).ok());
  ASSERT_TRUE(fs::create_directories(path::join(direxe, "vorlane.exe")).ok());
  const std::string app_slash = app + path::preferred_separator;

  struct Source {
    std::uint32_t type;  // TYPE_NONE: no such value
    std::string text;
  };
  struct Case {
    const char* what;
    std::optional<Source> location;  // nullopt: no uninstall key
    std::optional<Source> version;
    std::optional<Source> product;   // nullopt: no product key
    std::optional<ExistingInstall> found;
  };
  // none still creates the key, but sets no value in it.
  const Source none{reg::TYPE_NONE, ""};
  auto s = [](std::string t) { return Source{reg::TYPE_SZ, std::move(t)}; };
  const Case cases[] = {
      {"uninstall entry", s(app), s("0.7.2"), std::nullopt, ExistingInstall{app, "0.7.2"}},
      {"trailing separator kept", s(app_slash), s("0.7.2"), std::nullopt,
       ExistingInstall{app_slash, "0.7.2"}},
      {"blanks and quotes around", s(" \t\"\"" + app + "\"\u3000\n"), s("0.7.2"), std::nullopt,
       ExistingInstall{app, "0.7.2"}},
      {"blank inside the quotes", s("\" " + app + "\""), s("0.7.2"), std::nullopt, std::nullopt},
      {"no DisplayVersion", s(app), none, std::nullopt, ExistingInstall{app, ""}},
      {"DisplayVersion with NULs", s(app), s(std::string("0.8.0\0\0", 7)), std::nullopt,
       ExistingInstall{app, "0.8.0"}},
      {"expandable text, not expanded", Source{reg::TYPE_EXPAND_SZ, app}, s("1"), std::nullopt,
       ExistingInstall{app, "1"}},
      {"program missing, product key", s(empty), s("0.7.2"), s(app), ExistingInstall{app, ""}},
      {"program missing, nothing else", s(empty), s("0.7.2"), std::nullopt, std::nullopt},
      {"vorlane.exe is a folder", s(direxe), s("0.7.2"), s(direxe), std::nullopt},
      {"location not text", Source{reg::TYPE_DWORD, app}, s("0.7.2"), s(" \"" + app + "\" "),
       ExistingInstall{app, ""}},
      {"location missing", none, s("0.7.2"), s(app), ExistingInstall{app, ""}},
      {"location blank", s("  "), s("0.7.2"), s(app), ExistingInstall{app, ""}},
      {"only the product key", std::nullopt, std::nullopt, s(app), ExistingInstall{app, ""}},
      {"product value not text", std::nullopt, std::nullopt, Source{reg::TYPE_BINARY, app},
       std::nullopt},
      {"product key without value", std::nullopt, std::nullopt, none, std::nullopt},
      {"nothing", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    (void)reg::delete_tree(reg::Hive::CurrentUser, root_.path());
    auto put = [&](const std::string& key, std::string_view name, const Source& src) {
      auto k = reg::Key::create(reg::Hive::CurrentUser, key);
      ASSERT_TRUE(k.ok());
      if (src.type == reg::TYPE_NONE) return;
      // For a DWORD source the text is ignored and 7 is stored, so the value exists but is not
      // text.
      const auto bytes = src.type == reg::TYPE_DWORD ? reg::dword_bytes(7) : reg::sz_bytes(src.text);
      ASSERT_TRUE(k.value().set_raw(name, src.type, bytes).ok());
    };
    if (c.location) put(keys_.uninstall, "InstallLocation", *c.location);
    if (c.version) put(keys_.uninstall, "DisplayVersion", *c.version);
    if (c.product) put(keys_.product, "", *c.product);
    EXPECT_EQ(read_existing_install(keys_), c.found) << c.what;
  }
}

#ifdef _WIN32
// A folder stored as a bare drive ("C:") names that drive's root: the program is looked for
// there, never in whatever folder is current on that drive.
TEST_F(RegistryEntries, AFolderThatIsABareDriveNamesTheDrivesRoot) {
  TempDir dir;
  ASSERT_TRUE(fs::write_file(dir / "vorlane.exe", "MZ").ok());
  // The current directory is saved so it can be restored once the lookup is done.
  wchar_t before[MAX_PATH];
  ASSERT_GT(GetCurrentDirectoryW(MAX_PATH, before), 0u);
  // The current folder is set to the one holding the program, so resolving "D:" relative to the
  // drive's current folder would find it there.
  ASSERT_TRUE(SetCurrentDirectoryW(to_wide(dir.str()).c_str()));
  const std::string drive = dir.str().substr(0, 2);
  // The drive root must not hold the program; otherwise finding it would not show which folder was
  // searched.
  ASSERT_FALSE(fs::exists(drive + "\\vorlane.exe"));
  set_text(keys_.uninstall, "InstallLocation", drive);
  set_text(keys_.product, "", drive);
  const std::optional<ExistingInstall> found = read_existing_install(keys_);
  // Restored right after the lookup, so later tests run in the original directory.
  SetCurrentDirectoryW(before);
  EXPECT_EQ(found, std::nullopt);
}
#endif

// Round trip: the folder and version that write_uninstall_entry stores are read back unchanged by
// read_existing_install.
TEST_F(RegistryEntries, WhatAnInstallWritesIsFoundAgain) {
  TempDir dir;
  ASSERT_TRUE(fs::write_file(dir / "vorlane.exe", "MZ").ok());
  ASSERT_TRUE(write_uninstall_entry(dir.str(), "0.8.0", 37913600, keys_).ok());
  EXPECT_EQ(read_existing_install(keys_), (ExistingInstall{dir.str(), "0.8.0"}));
}

// The default keys are the real ones, and the product key must sit under PRODUCT_PARENT_KEY
// followed by a backslash.
TEST(RegistryEntryKeys, AreTheProductsOwn) {
  const RegistryKeys& keys = default_registry_keys();
  EXPECT_EQ(keys.uninstall, "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorlane");
  EXPECT_EQ(keys.product, "Software\\Vorlane\\Vorlane");
  EXPECT_EQ(keys.run, "Software\\Microsoft\\Windows\\CurrentVersion\\Run");
  EXPECT_EQ(keys.product.substr(0, PRODUCT_PARENT_KEY.size() + 1),
            std::string(PRODUCT_PARENT_KEY) + "\\");
}

}  // namespace
}  // namespace vl

namespace vl {
// PrintTo overloads let gtest print these types in failure messages; they sit in the types' own
// namespaces so that argument-dependent lookup finds them.
void PrintTo(const ExistingInstall& v, std::ostream* os) {
  *os << "{" << v.install_dir << ", " << v.version << "}";
}
namespace reg {
void PrintTo(const RawValue& v, std::ostream* os) {
  *os << "type " << v.type << " [";
  // Each byte is printed through int, because a uint8_t would otherwise be streamed as a
  // character.
  for (auto b : v.data) *os << int(b) << ' ';
  *os << "]";
}
}  // namespace reg
}  // namespace vl
