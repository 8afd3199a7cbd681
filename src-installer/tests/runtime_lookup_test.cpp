// The WebView2 runtime look-up over three places of the test's own, in the same hives.

#include <gtest/gtest.h>

#include "foundation_support.hpp"
#include "runtime_lookup.hpp"
#include "system/registry.hpp"

namespace vl {
namespace {

using test::TempKey;

// A pv value to write: the registry type it is stored under and its text. The text is encoded as a
// string, except for the DWORD type, where the bytes of the number 1 replace it.
struct Pv {
  std::uint32_t type;
  std::string text;
};

// What one place holds: no key, a key without "pv", or a "pv" value.
struct Place {
  // When false, the key is not created and pv is ignored, so the place is fully absent.
  bool key = false;
  std::optional<Pv> pv;
};

Place absent() { return {}; }
Place no_pv() { return {true, std::nullopt}; }
// The type defaults to plain text, so a case names a type only when it tests a non-text or
// special-text pv.
Place pv(std::string text, std::uint32_t type = reg::TYPE_SZ) { return {true, Pv{type, std::move(text)}}; }

// The cases expect a match from any place whose pv is text-typed and whose value, with Unicode
// white space trimmed from both ends, is neither empty nor exactly 0.0.0.0. Both 0.0.0 and 00000
// still count, and a match in a later place is found after an earlier place has none.
TEST(RuntimeLookup, FindsAVersionInTheFirstPlaceThatHoldsOne) {
  struct Case {
    const char* what;
    Place places[3];
    bool found;
  };
  const Case cases[] = {
      {"version in place 1", {pv("1.2.3.4"), absent(), absent()}, true},
      {"0.0.0.0 with blanks in 1, version in 3", {pv(" 0.0.0.0 "), absent(), pv("120.0.1")}, true},
      {"only the user's place", {absent(), absent(), pv("120.0.2210.61")}, true},
      {"only place 2", {absent(), pv("1.0"), absent()}, true},
      {"empty or blank everywhere", {pv(""), pv("   "), pv("\t\u3000")}, false},
      {"0.0.0.0 everywhere", {pv("0.0.0.0"), pv("0.0.0.0\u00A0"), pv("\n0.0.0.0")}, false},
      {"five zeros count", {pv("00000"), absent(), absent()}, true},
      {"three zeros count", {pv("0.0.0"), absent(), absent()}, true},
      {"keys without pv", {no_pv(), no_pv(), no_pv()}, false},
      {"key without pv, then a version", {no_pv(), pv("1.0"), absent()}, true},
      {"pv not text", {pv("1.0", reg::TYPE_DWORD), pv("1.0", reg::TYPE_BINARY), absent()}, false},
      {"expandable and multi text count",
       {pv("1.0", reg::TYPE_EXPAND_SZ), absent(), absent()}, true},
      {"multi text", {pv("1.0", reg::TYPE_MULTI_SZ), absent(), absent()}, true},
      {"nothing at all", {absent(), absent(), absent()}, false},
  };
  for (const auto& c : cases) {
    TempKey machine(reg::Hive::LocalMachine);
    TempKey user(reg::Hive::CurrentUser);
    // The three keys follow the order of the real places: WOW6432Node machine key, plain machine
    // key, then the user key. They sit under fresh temporary keys, and the look-up is handed only
    // these places.
    const std::string k1 = machine.sub("WOW6432Node\\EdgeUpdate\\Clients\\" + std::string(WEBVIEW2_CLIENT_ID));
    const std::string k2 = machine.sub("EdgeUpdate\\Clients\\" + std::string(WEBVIEW2_CLIENT_ID));
    const std::string k3 = user.sub("EdgeUpdate\\Clients\\" + std::string(WEBVIEW2_CLIENT_ID));
    const RuntimePlace places[] = {{reg::Hive::LocalMachine, k1},
                                   {reg::Hive::LocalMachine, k2},
                                   {reg::Hive::CurrentUser, k3}};
    for (int i = 0; i < 3; ++i) {
      const Place& p = c.places[i];
      if (!p.key) continue;
      // The key is created even when pv is missing, so the keys-without-pv cases test a key that
      // exists but is empty.
      auto key = reg::Key::create(places[i].hive, places[i].key);
      ASSERT_TRUE(key.ok()) << key.error();
      if (!p.pv) continue;
      auto bytes = reg::sz_bytes(p.pv->text);
      // Multi-string data gets two more zero bytes after the encoded text to close the list.
      if (p.pv->type == reg::TYPE_MULTI_SZ) bytes.insert(bytes.end(), {0, 0});
      if (p.pv->type == reg::TYPE_DWORD) bytes = reg::dword_bytes(1);
      ASSERT_TRUE(key.value().set_raw("pv", p.pv->type, bytes).ok());
    }
    // The variant that takes explicit places is called, so the test decides which keys are
    // consulted.
    EXPECT_EQ(webview2_runtime_registered_in(places), c.found) << c.what;
  }
}

// Pins the production list: exactly three places, checked in this order. The user path's
// "Software" differs in case from the machine paths' "SOFTWARE", and the comparison is exact.
TEST(RuntimeLookup, ReadsTheRuntimesOwnPlacesInOrder) {
  const std::string id = "{F3017226-FE2A-4295-8BDF-00C3A9A7E4C5}";
  ASSERT_EQ(WEBVIEW2_RUNTIME_PLACES.size(), 3u);
  EXPECT_EQ(WEBVIEW2_RUNTIME_PLACES[0].hive, reg::Hive::LocalMachine);
  EXPECT_EQ(WEBVIEW2_RUNTIME_PLACES[0].key, "SOFTWARE\\WOW6432Node\\Microsoft\\EdgeUpdate\\Clients\\" + id);
  EXPECT_EQ(WEBVIEW2_RUNTIME_PLACES[1].hive, reg::Hive::LocalMachine);
  EXPECT_EQ(WEBVIEW2_RUNTIME_PLACES[1].key, "SOFTWARE\\Microsoft\\EdgeUpdate\\Clients\\" + id);
  EXPECT_EQ(WEBVIEW2_RUNTIME_PLACES[2].hive, reg::Hive::CurrentUser);
  EXPECT_EQ(WEBVIEW2_RUNTIME_PLACES[2].key, "Software\\Microsoft\\EdgeUpdate\\Clients\\" + id);
}

}  // namespace
}  // namespace vl
