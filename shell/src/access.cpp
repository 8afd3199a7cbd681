// The check of page calls against the application's command access list.

#include "shell/access.hpp"

namespace shell {

namespace {

// Matches one character class starting after '['; sets `end` to the index after ']'.
bool class_match(std::string_view p, std::size_t start, char c, std::size_t& end, bool& valid) {
  std::size_t i = start;
  bool negate = false;
  if (i < p.size() && (p[i] == '!' || p[i] == '^')) {
    negate = true;
    ++i;
  }
  bool matched = false;
  bool first = true;
  while (i < p.size() && (p[i] != ']' || first)) {
    first = false;
    char lo = p[i];
    if (lo == '\\' && i + 1 < p.size()) lo = p[++i];
    char hi = lo;
    if (i + 2 < p.size() && p[i + 1] == '-' && p[i + 2] != ']') {
      hi = p[i + 2];
      if (hi == '\\' && i + 3 < p.size()) hi = p[++i + 2];
      i += 2;
    }
    if (lo <= c && c <= hi) matched = true;
    ++i;
  }
  valid = i < p.size();
  end = i + 1;
  return matched != negate;
}

}  // namespace

bool glob_match(std::string_view p, std::string_view t) {
  std::size_t pi = 0, ti = 0;
  std::size_t star_p = std::string_view::npos, star_t = 0;
  while (ti < t.size()) {
    if (pi < p.size()) {
      char pc = p[pi];
      if (pc == '*') {
        star_p = pi++;
        star_t = ti;
        continue;
      }
      if (pc == '?') {
        ++pi;
        ++ti;
        continue;
      }
      if (pc == '[') {
        std::size_t end;
        bool valid;
        bool m = class_match(p, pi + 1, t[ti], end, valid);
        if (valid) {
          if (m) {
            pi = end;
            ++ti;
            continue;
          }
        } else if (t[ti] == '[') {  // an unclosed '[' is a literal
          ++pi;
          ++ti;
          continue;
        }
      } else {
        if (pc == '\\' && pi + 1 < p.size()) pc = p[++pi];
        if (pc == t[ti]) {
          ++pi;
          ++ti;
          continue;
        }
      }
    }
    if (star_p == std::string_view::npos) return false;
    pi = star_p + 1;
    ti = ++star_t;
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

namespace {

bool origin_matches(const CommandOrigin& origin, const Caller& caller) {
  if (origin.kind == CommandOrigin::Kind::Local) return caller.local;
  if (caller.local) return false;
  for (const auto& pattern : origin.url_patterns)
    if (glob_match(pattern, caller.url)) return true;
  return false;
}

bool grant_matches(const CommandGrant& grant, const Caller& caller) {
  if (!origin_matches(grant.origin, caller)) return false;
  for (const auto& p : grant.webview_patterns)
    if (glob_match(p, caller.webview_label)) return true;
  for (const auto& p : grant.window_patterns)
    if (glob_match(p, caller.window_label)) return true;
  return false;
}

}  // namespace

std::optional<std::vector<CommandGrant>> check_command_access(const AccessTables& tables,
                                                              std::string_view key,
                                                              const Caller& caller) {
  if (auto denied = tables.denied.find(key); denied != tables.denied.end()) {
    for (const auto& grant : denied->second)
      if (origin_matches(grant.origin, caller)) return std::nullopt;
  }
  auto it = tables.allowed.find(key);
  if (it == tables.allowed.end()) return std::nullopt;
  std::vector<CommandGrant> out;
  for (const auto& grant : it->second)
    if (grant_matches(grant, caller)) out.push_back(grant);
  if (out.empty()) return std::nullopt;
  return out;
}

bool is_builtin_command(std::string_view key) { return key.starts_with("plugin:"); }

std::string access_refusal(std::string_view key) {
  return "Command " + std::string(key) + " not allowed by ACL";
}

bool call_permitted(const AccessTables& tables, std::string_view key, const Caller& caller,
                    std::vector<CommandGrant>* grants) {
  auto found = check_command_access(tables, key, caller);
  if (found && grants) *grants = *found;
  if (is_builtin_command(key)) return found.has_value();
  if (caller.local && !tables.own_commands_gated) return true;
  return found.has_value();
}

}  // namespace shell
