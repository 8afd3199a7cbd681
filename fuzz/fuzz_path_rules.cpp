// Folder texts as the user types or picks them, any bytes at all (ill-formed UTF-8, encoded
// UTF-16 surrogates, NULs): the Windows and POSIX path rules, the picked-folder rule, the
// start folder of the chooser, the install-folder check against a scratch folder, trimming
// and the UTF-8/UTF-16 conversions.

#include <algorithm>

#include "folder_chooser.hpp"
#include "fuzz_support.hpp"
#include "install_path.hpp"
#include "paths.hpp"
#include "system/utf.hpp"
#include "white_space.hpp"

namespace {

namespace win = vl::path::windows;
namespace px = vl::path::posix;

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.substr(0, prefix.size()) == prefix;
}
bool ends_with(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

template <class Parent>
void check_parents(std::string_view text, Parent parent) {
  // Each parent is a shorter start of the text, so the walk up always ends.
  std::string at(text);
  for (std::size_t steps = 0;; ++steps) {
    FUZZ_CHECK(steps <= text.size() + 1);
    auto up = parent(at);
    if (!up) break;
    FUZZ_CHECK(up->size() < at.size());
    FUZZ_CHECK(starts_with(at, *up));
    at = std::move(*up);
  }
}

void check_rules(std::string_view text, std::string_view name, vl::PathRules rules) {
  const bool windows = rules == vl::PathRules::Windows;
  auto join = [&](std::string_view f, std::string_view n) {
    return windows ? win::join(f, n) : px::join(f, n);
  };
  auto file_name = [&](std::string_view p) {
    return windows ? win::file_name(p) : px::file_name(p);
  };
  auto parent = [&](std::string_view p) { return windows ? win::parent(p) : px::parent(p); };

  check_parents(text, parent);

  const std::string joined = join(text, name);
  FUZZ_CHECK(starts_with(joined, text) && ends_with(joined, name));
  FUZZ_CHECK(joined.size() - text.size() - name.size() <= 1);

  if (auto last = file_name(text)) {
    FUZZ_CHECK(!last->empty() && *last != "." && *last != "..");
    FUZZ_CHECK(text.find(*last) != std::string_view::npos);
  }

  // A picked folder is kept when it is named Vorlane, else Vorlane is joined to it; either
  // way picking the answer again keeps it. (Not where the text is an unfinished prefix, such
  // as \\server without a share or \\.\ without a device: the joined name then
  // completes the prefix and the answer is a root without a last component.)
  const std::string picked = vl::normalize_picked_folder(text, rules);
  FUZZ_CHECK(picked == text || picked == join(text, "Vorlane"));
  const bool prefix_grew =
      windows && win::parse_prefix(picked).length > win::parse_prefix(text).length;
  if (!prefix_grew) FUZZ_CHECK(vl::normalize_picked_folder(picked, rules) == picked);

  // The chooser opens at the trimmed text, its parent, or nowhere.
  const std::string trimmed(vl::trim_white_space(text));
  auto odd = [](const std::string& p) { return p.size() % 2 == 1; };
  if (auto start = vl::choose_start_folder(text, odd, rules)) {
    auto up = parent(trimmed);
    FUZZ_CHECK(*start == trimmed || (up && *start == *up));
    FUZZ_CHECK(odd(*start));
  }
}

void check_text(std::string_view text) {
  const std::string lossy = vl::utf8_lossy(text);
  FUZZ_CHECK(vl::is_valid_utf8(lossy));
  FUZZ_CHECK(vl::utf8_lossy(lossy) == lossy);
  if (vl::is_valid_utf8(text)) FUZZ_CHECK(lossy == text);
  // UTF-8 -> UTF-16 -> UTF-8 gives the well-formed form; no lone surrogate appears.
  const std::u16string wide = vl::utf8_to_utf16(text);
  auto back = vl::utf16_to_utf8_strict(wide);
  FUZZ_CHECK(back.ok() && back.value() == lossy);

  // The same bytes read as UTF-16LE, as registry values are stored.
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const std::u16string units = vl::utf16_from_le_bytes(bytes, text.size());
  FUZZ_CHECK(units.size() == text.size() / 2);
  const std::string from_units = vl::utf16_to_utf8_lossy(units);
  FUZZ_CHECK(vl::is_valid_utf8(from_units));
  bool lone = false;
  for (std::size_t i = 0; i < units.size(); ++i) {
    const char16_t u = units[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
        units[i + 1] <= 0xDFFF)
      ++i;
    else if (u >= 0xD800 && u <= 0xDFFF)
      lone = true;
  }
  auto strict = vl::utf16_to_utf8_strict(units);
  FUZZ_CHECK(strict.ok() == !lone);
  if (strict) {
    FUZZ_CHECK(strict.value() == from_units);
    FUZZ_CHECK(vl::utf8_to_utf16(from_units) == units);
  }
  const auto le = vl::utf16_to_le_bytes(units);
  FUZZ_CHECK(std::equal(le.begin(), le.end(), bytes));

  // Trimming takes from the ends only and is done after one pass.
  const std::string_view trimmed = vl::trim_white_space(text);
  FUZZ_CHECK(text.find(trimmed) != std::string_view::npos);
  FUZZ_CHECK(vl::trim_white_space(trimmed) == trimmed);
  const std::string_view unquoted = vl::trim_double_quotes(text);
  FUZZ_CHECK(unquoted.empty() || (unquoted.front() != '"' && unquoted.back() != '"'));
}

std::string scratch;

// The install-folder check of `text` below the scratch folder, written as the user might:
// bare, or quoted with blanks around. It leaves nothing behind and returns the cleaned text.
void check_validate(std::string_view text) {
  // ".." could climb out of the scratch folder, and the check writes where it lands.
  if (text.find("..") != std::string_view::npos) return;
  const std::string folder = scratch + "/" + std::string(text);
  for (const std::string& typed : {folder, " \"" + folder + "\"\t"}) {
    auto checked = vl::validate_install_path(typed);
    FUZZ_CHECK(fuzz::is_empty_folder(scratch));
    if (checked) {
      FUZZ_CHECK(checked.value() ==
                 vl::trim_white_space(vl::trim_double_quotes(vl::trim_white_space(typed))));
    } else {
      const std::string& e = checked.error();
      FUZZ_CHECK(e == vl::MSG_INSTALL_DIR_EMPTY || e == vl::MSG_INSTALL_DIR_NOT_ABSOLUTE ||
                 e == vl::MSG_INSTALL_DIR_IS_ROOT || e == vl::MSG_INSTALL_DIR_UNREACHABLE ||
                 e.find("当前目录没有写入权限（") == 0);
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  scratch = fuzz::scratch_folder();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  // A NUL splits the input into a folder text and a name to join to it.
  const auto nul = input.find('\0');
  const std::string_view text = input.substr(0, nul);
  const std::string_view name = nul == std::string_view::npos ? "Vorlane" : input.substr(nul + 1);

  check_text(input);
  check_rules(text, name, vl::PathRules::Windows);
  check_rules(text, name, vl::PathRules::Posix);
  // Absolute Windows paths have a rooted prefix, and a root alone has no parent.
  if (win::is_absolute(text)) FUZZ_CHECK(win::parse_prefix(text).kind != win::PrefixKind::None);
  if (!win::has_normal_component(text)) FUZZ_CHECK(!win::file_name(text).has_value());
  if (!px::has_normal_component(text)) FUZZ_CHECK(!px::file_name(text).has_value());
  check_validate(text);
  return 0;
}
