/*
 * Writes, reads and removes the installation's values under the current user's hive through
 * reg::Key, taking the key paths from a RegistryKeys so tests can redirect them.
 * write_uninstall_entry fills in the uninstall entry and then stores the folder as the product
 * key's default value. read_existing_install reads those same two places back and accepts a folder
 * only if it holds the program file. set_autostart adds or deletes the Run value, and failures
 * return the message with the system's cause appended.
 */
#include "registry_entries.hpp"

#include "paths.hpp"
#include "system/fs.hpp"
#include "system/registry.hpp"
#include "white_space.hpp"

namespace vl {
namespace {

// The cause is appended directly, so each message carries its own trailing separator, such as ":
// ".
std::string with_cause(std::string_view message, const std::string& cause) {
  return std::string(message) + cause;
}

// Only the program path is quoted, so spaces in it survive; for example, C:\A B\vorlane.exe with
// --uninstall gives "C:\A B\vorlane.exe" --uninstall.
std::string quoted_command(std::string_view program, std::string_view switch_) {
  std::string out = "\"";
  out.append(program);
  out += "\" ";
  out.append(switch_);
  return out;
}

// Read text of a value; any failure gives the empty text.
std::string text_or_empty(const reg::Key& key, std::string_view name) {
  auto text = key.query_text(name);
  return text ? std::move(text).value() : std::string();
}

// Blanks, then quotes at both ends; what stood inside the quotes stays.
std::string clean_folder(std::string_view text) {
  return std::string(trim_double_quotes(trim_white_space(text)));
}

bool holds_program(const std::string& folder) {
  return !folder.empty() && fs::is_regular_file(path::join(folder, PROGRAM_FILE_NAME));
}

}  // namespace

const RegistryKeys& default_registry_keys() {
  static const RegistryKeys keys{};
  return keys;
}

Result<void> write_uninstall_entry(std::string_view folder, std::string_view version,
                                   std::uint64_t payload_size, const RegistryKeys& keys) {
  const std::string program = path::join(folder, PROGRAM_FILE_NAME);
  auto uninstall = reg::Key::create(reg::Hive::CurrentUser, keys.uninstall);
  if (!uninstall) return Err(with_cause("写入系统卸载注册表失败: ", uninstall.error()));
  reg::Key& key = uninstall.value();

  struct Entry {
    std::string_view name;
    bool is_dword;
    std::string text;
    std::uint32_t number;
  };
  // EstimatedSize is in KiB, hence the shift by 10; for example, a payload of 37913600 bytes gives
  // 37025.
  const Entry entries[] = {
      {"DisplayName", false, "Vorlane", 0},
      {"DisplayVersion", false, std::string(version), 0},
      {"Publisher", false, "Vorlane", 0},
      {"DisplayIcon", false, program + ",0", 0},
      {"InstallLocation", false, std::string(folder), 0},
      {"UninstallString", false, quoted_command(program, "--uninstall"), 0},
      {"EstimatedSize", true, {}, static_cast<std::uint32_t>(payload_size >> 10)},
      {"NoModify", true, {}, 1},
      {"NoRepair", true, {}, 1},
  };
  for (const Entry& e : entries) {
    auto set = e.is_dword ? key.set_dword(e.name, e.number) : key.set_string(e.name, e.text);
    if (!set)
      return Err("写入 " + std::string(e.name) + " 失败: " + set.error());
  }

  auto product = reg::Key::create(reg::Hive::CurrentUser, keys.product);
  if (!product) return Err(with_cause("写入应用路径注册表失败: ", product.error()));
  // The empty name writes the key's default value, which read_existing_install later reads back as
  // the folder.
  if (auto set = product.value().set_string("", folder); !set)
    return Err(with_cause("写入默认安装目录失败: ", set.error()));
  product.value().close();
  key.close();
  return Ok();
}

Result<void> set_autostart(std::string_view program_path, bool enabled,
                           const RegistryKeys& keys) {
  if (enabled) {
    auto run = reg::Key::create(reg::Hive::CurrentUser, keys.run);
    if (!run) return Err(with_cause("打开开机自启注册表失败: ", run.error()));
    if (auto set = run.value().set_string(RUN_VALUE, quoted_command(program_path, "--autostart"));
        !set)
      return Err(with_cause("写入开机自启注册表失败: ", set.error()));
    return Ok();
  }
  auto run = reg::Key::open(reg::Hive::CurrentUser, keys.run, reg::KEY_WRITE_ACCESS);
  // If the Run key cannot be opened there is nothing to delete, so disabling still succeeds.
  if (!run) return Ok();
  (void)run.value().delete_value(RUN_VALUE);  // a missing value is fine
  return Ok();
}

std::optional<ExistingInstall> read_existing_install(const RegistryKeys& keys) {
  if (auto uninstall = reg::Key::open(reg::Hive::CurrentUser, keys.uninstall, reg::KEY_READ_ACCESS)) {
    // Surrounding blanks and quotes are stripped before the check, so a value stored as "C:\X"
    // still finds the program.
    const std::string folder = clean_folder(text_or_empty(uninstall.value(), "InstallLocation"));
    if (holds_program(folder))
      return ExistingInstall{folder, text_or_empty(uninstall.value(), "DisplayVersion")};
  }
  // This is the fallback when the uninstall entry is missing or its folder lacks the program; this
  // source carries no version, so the version stays empty.
  if (auto product = reg::Key::open(reg::Hive::CurrentUser, keys.product, reg::KEY_READ_ACCESS)) {
    const std::string folder = clean_folder(text_or_empty(product.value(), ""));
    if (holds_program(folder)) return ExistingInstall{folder, std::string()};
  }
  return std::nullopt;
}

}  // namespace vl
