#pragma once
// Which page may call which built-in command. A page is local when the shell serves it from
// the application's assets, remote otherwise. Built-in commands ("plugin:<group>|<name>") run
// only when granted; the application's own commands run for local pages unless
// own_commands_gated is set, and never for remote pages without a grant.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace shell {

struct CommandOrigin {
  enum class Kind { Local, Remote };
  Kind kind = Kind::Local;
  std::vector<std::string> url_patterns;  // remote only: glob patterns over the page address
  static CommandOrigin local() { return {}; }
  static CommandOrigin remote(std::vector<std::string> patterns) {
    return {Kind::Remote, std::move(patterns)};
  }
};

struct CommandGrant {
  CommandOrigin origin;
  std::vector<std::string> window_patterns;   // glob, case-sensitive, over the window label
  std::vector<std::string> webview_patterns;  // glob, case-sensitive, over the web view label
  std::optional<std::size_t> scope;           // index into the application's scope data
};

using CommandAccessList = std::map<std::string, std::vector<CommandGrant>, std::less<>>;

struct AccessTables {
  CommandAccessList allowed;
  CommandAccessList denied;
  bool own_commands_gated = false;
};

// Who is calling: the labels of its window and web view and the address of its page.
struct Caller {
  std::string_view window_label;
  std::string_view webview_label;
  bool local = true;
  std::string_view url;
};

// Glob match: '*' any run of characters, '?' one character, "[...]" a class ("[!...]"
// negated), '\' escapes. Case-sensitive, whole text.
bool glob_match(std::string_view pattern, std::string_view text);

// The grants of `key` that match the caller, in list order; none when the key is denied for
// the caller, absent, or no grant matches.
std::optional<std::vector<CommandGrant>> check_command_access(const AccessTables& tables,
                                                              std::string_view key,
                                                              const Caller& caller);

bool is_builtin_command(std::string_view key);  // begins with "plugin:"

// The refusal text of a call that may not run.
std::string access_refusal(std::string_view key);  // "Command {} not allowed by ACL"

// Whether a call may run: built-ins need grants; own commands need them only when remote or
// gated. Fills `grants` with the matching grants.
bool call_permitted(const AccessTables& tables, std::string_view key, const Caller& caller,
                    std::vector<CommandGrant>* grants = nullptr);

}  // namespace shell
