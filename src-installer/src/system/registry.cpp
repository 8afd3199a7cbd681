// The parts of the registry interface that both implementations share: value encodings,
// reading text values, and the failure seam for tests.

#include <mutex>
#include <vector>

#include "system/registry.hpp"
#include "system/registry_internal.hpp"
#include "system/utf.hpp"

namespace vl::reg {

namespace detail {
namespace {

// One injected failure; key and value are stored folded, so a lookup compares folded text only.
struct Failure {
  std::string key;
  std::string value;
  std::uint32_t code;
};

// failures_mutex guards failures; every call that reads or changes the list takes it.
std::mutex failures_mutex;
std::vector<Failure> failures;

}  // namespace

// Only ASCII A-Z are lowered; every other byte, including each byte of a multibyte UTF-8
// character, is kept, so "É" and "é" stay different.
std::string fold(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::optional<std::uint32_t> injected_failure(std::string_view key_path,
                                              std::string_view value_name) {
  std::lock_guard lock(failures_mutex);
  // With no failures set, no folding is done.
  if (failures.empty()) return std::nullopt;
  const std::string k = fold(key_path), v = fold(value_name);
  for (const auto& f : failures)
    if (f.key == k && f.value == v) return f.code;
  return std::nullopt;
}

}  // namespace detail

namespace testing {

void fail_value(std::string_view key_path, std::string_view value_name, std::uint32_t code) {
  std::lock_guard lock(detail::failures_mutex);
  detail::failures.push_back({detail::fold(key_path), detail::fold(value_name), code});
}

void clear_failures() {
  std::lock_guard lock(detail::failures_mutex);
  detail::failures.clear();
}

}  // namespace testing

// For example "ab" gives the units a, b and NUL, which are the six bytes 61 00 62 00 00 00.
std::vector<std::uint8_t> sz_bytes(std::string_view utf8) {
  std::u16string units = utf8_to_utf16(utf8);
  units.push_back(u'\0');
  return utf16_to_le_bytes(units);
}

// For example 0x12345678 gives the bytes 78 56 34 12.
std::vector<std::uint8_t> dword_bytes(std::uint32_t value) {
  return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>((value >> 8) & 0xFF),
          static_cast<std::uint8_t>((value >> 16) & 0xFF),
          static_cast<std::uint8_t>((value >> 24) & 0xFF)};
}

std::optional<std::string> text_of_value(const RawValue& value) {
  if (value.type != TYPE_SZ && value.type != TYPE_EXPAND_SZ && value.type != TYPE_MULTI_SZ)
    return std::nullopt;
  std::u16string units = utf16_from_le_bytes(value.data.data(), value.data.size());
  while (!units.empty() && units.back() == u'\0') units.pop_back();
  // Only the inner NULs are left at this point, so "a\0b" reads as "a\nb".
  if (value.type == TYPE_MULTI_SZ)
    for (char16_t& u : units)
      if (u == u'\0') u = u'\n';
  return utf16_to_utf8_lossy(units);
}

Result<void> Key::set_string(std::string_view name, std::string_view utf8) {
  const auto bytes = sz_bytes(utf8);
  return set_raw(name, TYPE_SZ, bytes);
}

Result<void> Key::set_dword(std::string_view name, std::uint32_t value) {
  const auto bytes = dword_bytes(value);
  return set_raw(name, TYPE_DWORD, bytes);
}

// Errors from query pass through unchanged; a value of any type other than the three text types
// fails with "not a text value".
Result<std::string> Key::query_text(std::string_view name) const {
  auto raw = query(name);
  if (!raw) return Err(raw.error());
  auto text = text_of_value(raw.value());
  if (!text) return Err("not a text value");
  return std::move(*text);
}

}  // namespace vl::reg
