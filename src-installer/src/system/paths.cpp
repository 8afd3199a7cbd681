// Path text rules (no system calls: the file-system layer uses them as well as the logic).

#include <vector>

#include "paths.hpp"

namespace vl::path {

namespace windows {
namespace {

bool is_sep_in(char c, bool verbatim) { return c == '\\' || (!verbatim && c == '/'); }

bool is_verbatim(PrefixKind k) {
  return k == PrefixKind::Verbatim || k == PrefixKind::VerbatimUnc ||
         k == PrefixKind::VerbatimDisk;
}

bool is_drive(std::string_view s) {
  return s.size() >= 2 && ((s[0] >= 'A' && s[0] <= 'Z') || (s[0] >= 'a' && s[0] <= 'z')) &&
         s[1] == ':';
}

// Length of the next component starting at `pos` (up to the next separator or the end).
std::size_t component_end(std::string_view s, std::size_t pos, bool verbatim) {
  while (pos < s.size() && !is_sep_in(s[pos], verbatim)) ++pos;
  return pos;
}

// "\\" written with either separator, as the prefix forms allow.
bool starts_with_two_seps(std::string_view s) {
  return s.size() >= 2 && is_sep_in(s[0], false) && is_sep_in(s[1], false);
}

struct Parsed {
  Prefix prefix;
  std::size_t root_end = 0;  // end of prefix + root separator
  bool has_root = false;
  struct Comp {
    std::size_t begin, end;
  };
  std::vector<Comp> comps;
};

Parsed parse(std::string_view s) {
  Parsed p;
  p.prefix = parse_prefix(s);
  const bool verbatim = is_verbatim(p.prefix.kind);
  std::size_t pos = p.prefix.length;
  if (pos < s.size() && is_sep_in(s[pos], verbatim)) {
    p.has_root = true;
    ++pos;
  }
  // Every prefix but a drive implies a root.
  if (p.prefix.kind != PrefixKind::None && p.prefix.kind != PrefixKind::Disk) p.has_root = true;
  p.root_end = pos;
  while (pos < s.size()) {
    if (is_sep_in(s[pos], verbatim)) {
      ++pos;
      continue;
    }
    const std::size_t end = component_end(s, pos, verbatim);
    p.comps.push_back({pos, end});
    pos = end;
  }
  return p;
}

bool is_special(std::string_view c) { return c == "." || c == ".."; }

}  // namespace

bool is_separator(char c) { return c == '\\' || c == '/'; }

Prefix parse_prefix(std::string_view s) {
  if (starts_with_two_seps(s)) {
    // Verbatim forms are written with backslashes only.
    if (s.size() >= 4 && s.substr(0, 4) == "\\\\?\\") {
      std::string_view rest = s.substr(4);
      if (rest.size() >= 4 && rest.substr(0, 4) == "UNC\\") {
        std::size_t pos = 8;
        const std::size_t server_end = component_end(s, pos, true);
        pos = server_end < s.size() ? server_end + 1 : server_end;
        const std::size_t share_end = component_end(s, pos, true);
        return {PrefixKind::VerbatimUnc, share_end};
      }
      if (is_drive(rest) && (rest.size() == 2 || rest[2] == '\\'))
        return {PrefixKind::VerbatimDisk, 6};
      return {PrefixKind::Verbatim, component_end(s, 4, true)};
    }
    if (s.size() >= 4 && s[2] == '.' && is_separator(s[3]))
      return {PrefixKind::Device, component_end(s, 4, false)};
    const std::size_t server_end = component_end(s, 2, false);
    if (server_end == 2 || server_end >= s.size()) return {};
    const std::size_t share_end = component_end(s, server_end + 1, false);
    if (share_end == server_end + 1) return {};
    return {PrefixKind::Unc, share_end};
  }
  if (is_drive(s)) return {PrefixKind::Disk, 2};
  return {};
}

bool is_absolute(std::string_view path) {
  const Parsed p = parse(path);
  return p.prefix.kind != PrefixKind::None && p.has_root;
}

bool has_normal_component(std::string_view path) {
  const Parsed p = parse(path);
  for (const auto& c : p.comps)
    if (!is_special(path.substr(c.begin, c.end - c.begin))) return true;
  return false;
}

std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // Inside a verbatim path "/" is an ordinary character, so it does not end the folder.
  const bool verbatim = is_verbatim(parse_prefix(folder).kind);
  if (!folder.empty() && !is_sep_in(folder.back(), verbatim)) out.push_back('\\');
  out.append(name);
  return out;
}

std::string push_component(std::string_view folder, std::string_view name) {
  if (folder.size() == 2 && is_drive(folder)) return std::string(folder) + std::string(name);
  return join(folder, name);
}

std::optional<std::string> parent(std::string_view path) {
  const Parsed p = parse(path);
  if (p.comps.empty()) return std::nullopt;
  if (p.comps.size() == 1) return std::string(path.substr(0, p.root_end));
  return std::string(path.substr(0, p.comps[p.comps.size() - 2].end));
}

std::optional<std::string> file_name(std::string_view path) {
  const Parsed p = parse(path);
  if (p.comps.empty()) return std::nullopt;
  const auto c = path.substr(p.comps.back().begin, p.comps.back().end - p.comps.back().begin);
  if (is_special(c)) return std::nullopt;
  return std::string(c);
}

}  // namespace windows

namespace posix {
namespace {

struct Comp {
  std::size_t begin, end;
};

std::vector<Comp> components(std::string_view s, std::size_t& root_end) {
  std::vector<Comp> out;
  std::size_t pos = 0;
  while (pos < s.size() && s[pos] == '/') ++pos;
  root_end = pos > 0 ? 1 : 0;
  while (pos < s.size()) {
    if (s[pos] == '/') {
      ++pos;
      continue;
    }
    std::size_t end = pos;
    while (end < s.size() && s[end] != '/') ++end;
    out.push_back({pos, end});
    pos = end;
  }
  return out;
}

bool is_special(std::string_view c) { return c == "." || c == ".."; }

}  // namespace

bool is_separator(char c) { return c == '/'; }

bool is_absolute(std::string_view path) { return !path.empty() && path.front() == '/'; }

bool has_normal_component(std::string_view path) {
  std::size_t root_end = 0;
  for (const auto& c : components(path, root_end))
    if (!is_special(path.substr(c.begin, c.end - c.begin))) return true;
  return false;
}

std::string join(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!folder.empty() && folder.back() != '/') out.push_back('/');
  out.append(name);
  return out;
}

std::optional<std::string> parent(std::string_view path) {
  std::size_t root_end = 0;
  const auto comps = components(path, root_end);
  if (comps.empty()) return std::nullopt;
  if (comps.size() == 1) return std::string(path.substr(0, root_end));
  return std::string(path.substr(0, comps[comps.size() - 2].end));
}

std::optional<std::string> file_name(std::string_view path) {
  std::size_t root_end = 0;
  const auto comps = components(path, root_end);
  if (comps.empty()) return std::nullopt;
  const auto c = path.substr(comps.back().begin, comps.back().end - comps.back().begin);
  if (is_special(c)) return std::nullopt;
  return std::string(c);
}

}  // namespace posix

}  // namespace vl::path
