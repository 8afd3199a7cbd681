// The registry stand-in's store file as another process or an older version might leave it,
// any bytes at all. Every operation either refuses the file, leaving it exactly as it was,
// or reads it; a change keeps every value that could be read before and adds only itself.

#include <fstream>
#include <iterator>
#include <tuple>
#include <vector>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "system/registry.hpp"
#include "system/registry_internal.hpp"

namespace {

using vl::reg::Hive;
using vl::reg::Key;

std::string store_dir;
std::string store_file;

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_store(const std::uint8_t* data, std::size_t size) {
  std::ofstream out(store_file, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

struct Place {
  Hive hive;
  std::string path;
  std::string name;
};

// The values the file names, as far as it can be read as the store's JSON at all.
std::vector<Place> places_in(const std::string& text) {
  std::vector<Place> out;
  const auto doc = nlohmann::json::parse(text, nullptr, false);
  if (!doc.is_object() || !doc.contains("keys") || !doc["keys"].is_array()) return out;
  for (const auto& k : doc["keys"]) {
    if (!k.is_object() || !k.contains("path") || !k["path"].is_string()) continue;
    const Hive hive = k.value("hive", "") == "HKLM" ? Hive::LocalMachine : Hive::CurrentUser;
    out.push_back({hive, k["path"].get<std::string>(), ""});
    if (!k.contains("values") || !k["values"].is_array()) continue;
    for (const auto& v : k["values"])
      if (v.is_object() && v.contains("name") && v["name"].is_string())
        out.push_back({hive, k["path"].get<std::string>(), v["name"].get<std::string>()});
    if (out.size() > 64) break;
  }
  return out;
}

// A key path as the store compares it: no empty components, letters folded.
std::string key_name(std::string_view path) {
  std::string out;
  for (std::size_t pos = 0; pos < path.size();) {
    std::size_t end = path.find('\\', pos);
    if (end == std::string_view::npos) end = path.size();
    if (end > pos) {
      if (!out.empty()) out.push_back('\\');
      out.append(path.substr(pos, end - pos));
    }
    pos = end + 1;
  }
  return vl::reg::detail::fold(out);
}

using Reading = std::vector<std::optional<vl::reg::RawValue>>;

// What each place reads as now (none when the key or value cannot be read).
Reading read_all(const std::vector<Place>& places) {
  Reading out;
  for (const auto& p : places) {
    auto key = Key::open(p.hive, p.path, vl::reg::KEY_READ_ACCESS);
    if (!key) {
      out.emplace_back();
      continue;
    }
    auto value = key.value().query(p.name);
    out.push_back(value ? std::optional(value.value()) : std::nullopt);
    if (value) (void)vl::reg::text_of_value(value.value());
  }
  return out;
}

// A change through `change`: refused with the file untouched, or done with everything that
// was readable before still reading the same, except the value at `changed`.
template <class Change>
void check_change(const std::vector<Place>& places, const Place& changed, Change change) {
  const std::string before_text = read_file(store_file);
  const Reading before = read_all(places);
  const bool done = change();
  const std::string after_text = read_file(store_file);
  if (!done) {
    FUZZ_CHECK(after_text == before_text);
    return;
  }
  const Reading after = read_all(places);
  for (std::size_t i = 0; i < places.size(); ++i) {
    const Place& p = places[i];
    // The changed key and the keys below it may differ (names compare without case).
    const std::string key = key_name(p.path);
    const std::string target = key_name(changed.path);
    const bool same_key = p.hive == changed.hive &&
                          (key == target || key.compare(0, target.size() + 1, target + "\\") == 0);
    if (same_key) continue;
    if (before[i]) FUZZ_CHECK(after[i] == before[i]);
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string root = fuzz::private_environment();
  store_dir = root + "/config/vorlane-setup";
  std::filesystem::create_directories(store_dir);
  store_file = store_dir + "/registry";
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_store(data, size);
  const std::string text(reinterpret_cast<const char*>(data), size);
  const std::vector<Place> places = places_in(text);
  (void)read_all(places);

  // A new value in the installer's own key.
  const Place mine{Hive::CurrentUser, "Software\\Vorlane", "InstallDir"};
  const std::vector<std::uint8_t> bytes = vl::reg::sz_bytes("C:\\Users\\me\\Vorlane");
  check_change(places, mine, [&] {
    auto key = Key::create(mine.hive, mine.path);
    if (!key) return false;
    auto set = key.value().set_raw(mine.name, vl::reg::TYPE_SZ, bytes);
    if (!set) return false;
    // It reads back as written, through a key opened anew.
    auto again = Key::open(mine.hive, mine.path, vl::reg::KEY_READ_ACCESS);
    FUZZ_CHECK(again.ok());
    auto value = again.value().query(mine.name);
    FUZZ_CHECK(value.ok() && value.value().type == vl::reg::TYPE_SZ && value.value().data == bytes);
    return true;
  });

  // Changes to a key the file itself names: a value set, a value removed, the key removed.
  write_store(data, size);
  for (const Place& p : places) {
    if (p.name.empty()) continue;
    check_change(places, p, [&] {
      auto key = Key::open(p.hive, p.path, vl::reg::KEY_WRITE_ACCESS | vl::reg::KEY_READ_ACCESS);
      if (!key) return false;
      return key.value().set_dword(p.name, 7).ok();
    });
    check_change(places, p, [&] {
      auto key = Key::open(p.hive, p.path, vl::reg::KEY_WRITE_ACCESS);
      return key && key.value().delete_value(p.name).ok();
    });
    check_change(places, p, [&] { return vl::reg::delete_tree(p.hive, p.path).ok(); });
    break;
  }
  return 0;
}
