#include <gtest/gtest.h>

#include <shell/access.hpp>

using shell::AccessTables;
using shell::Caller;
using shell::CommandGrant;
using shell::CommandOrigin;

TEST(GlobMatch, Patterns) {
  struct Case {
    const char* pattern;
    const char* text;
    bool match;
  } cases[] = {
      {"installer", "installer", true},     {"installer", "Installer", false},
      {"installer", "installer2", false},   {"installer", "installe", false},
      {"inst*", "installer", true},         {"*", "", true},
      {"*er", "installer", true},           {"*er", "installers", false},
      {"in?taller", "installer", true},     {"in?taller", "intaller", false},
      {"[ab]x", "bx", true},                {"[!ab]x", "bx", false},
      {"[a-c]*", "current", true},          {"[a-c]*", "dog", false},
      {"a\\*b", "a*b", true},               {"a\\*b", "axb", false},
      {"*a*b*c", "xxaxxbxxc", true},        {"*a*b*c", "xxaxxcxxb", false},
      {"[abc", "[abc", true},               {"", "", true},
      {"", "x", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(shell::glob_match(c.pattern, c.text), c.match) << c.pattern << " / " << c.text;
}

namespace {

CommandGrant local_window(std::string pattern) {
  CommandGrant g;
  g.window_patterns = {std::move(pattern)};
  return g;
}

}  // namespace

TEST(CheckCommandAccess, GrantsByOriginLabelAndDeniedList) {
  AccessTables t;
  t.allowed["plugin:window|show"] = {local_window("main")};
  CommandGrant webview_grant;
  webview_grant.webview_patterns = {"side-*"};
  t.allowed["plugin:event|listen"] = {local_window("main"), webview_grant};
  CommandGrant remote;
  remote.origin = CommandOrigin::remote({"https://example.com/*"});
  remote.window_patterns = {"main"};
  t.allowed["plugin:app|name"] = {remote};
  t.allowed["plugin:window|close"] = {local_window("main")};
  t.denied["plugin:window|close"] = {local_window("nobody")};

  Caller local_main{"main", "main", true, "vlasset://localhost/x.html"};
  Caller local_side{"other", "side-1", true, "vlasset://localhost/x.html"};
  Caller remote_main{"main", "main", false, "https://example.com/page"};
  Caller remote_elsewhere{"main", "main", false, "https://evil.example/page"};

  struct Case {
    const char* key;
    Caller caller;
    std::size_t grants;  // 0: none
  } cases[] = {
      {"plugin:window|show", local_main, 1},
      {"plugin:window|Show", local_main, 0},
      {"plugin:window|show", local_side, 0},
      {"plugin:window|show", remote_main, 0},
      {"plugin:event|listen", local_main, 1},
      {"plugin:event|listen", local_side, 1},
      {"plugin:app|name", remote_main, 1},
      {"plugin:app|name", remote_elsewhere, 0},
      {"plugin:app|name", local_main, 0},
      // A denied key is refused whatever the list says.
      {"plugin:window|close", local_main, 0},
      {"plugin:window|unknown", local_main, 0},
  };
  for (const auto& c : cases) {
    auto found = shell::check_command_access(t, c.key, c.caller);
    EXPECT_EQ(found ? found->size() : 0u, c.grants) << c.key << " from " << c.caller.window_label;
  }
}

TEST(CallPermitted, BuiltinsNeedGrantsOwnCommandsOnlyWhenRemoteOrGated) {
  AccessTables t;
  t.allowed["plugin:window|show"] = {local_window("main")};
  Caller local{"main", "main", true, "vlasset://localhost/"};
  Caller remote{"main", "main", false, "https://example.com/"};

  EXPECT_TRUE(shell::call_permitted(t, "plugin:window|show", local));
  EXPECT_FALSE(shell::call_permitted(t, "plugin:window|hide", local));
  EXPECT_FALSE(shell::call_permitted(t, "plugin:window|show", remote));
  EXPECT_TRUE(shell::call_permitted(t, "get_setup_state", local));
  EXPECT_TRUE(shell::call_permitted(t, "anything_else", local));
  EXPECT_FALSE(shell::call_permitted(t, "get_setup_state", remote));

  t.own_commands_gated = true;
  EXPECT_FALSE(shell::call_permitted(t, "get_setup_state", local));
  t.allowed["get_setup_state"] = {local_window("main")};
  EXPECT_TRUE(shell::call_permitted(t, "get_setup_state", local));

  EXPECT_EQ(shell::access_refusal("plugin:window|hide"),
            "Command plugin:window|hide not allowed by ACL");
}
