#pragma once
// The installation's registry entries in the current user's hive: the uninstall entry, the
// product key with the install folder, and the start-at-logon value.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records.hpp"
#include "result.hpp"

namespace vl {

inline constexpr std::string_view UNINSTALL_KEY =
    "Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Vorlane";
inline constexpr std::string_view PRODUCT_KEY = "Software\\Vorlane\\Vorlane";
inline constexpr std::string_view PRODUCT_PARENT_KEY = "Software\\Vorlane";
inline constexpr std::string_view RUN_KEY = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr std::string_view RUN_VALUE = "Vorlane";
inline constexpr std::string_view PROGRAM_FILE_NAME = "vorlane.exe";

// Where the entries live (all under HKEY_CURRENT_USER). Tests pass keys of their own.
struct RegistryKeys {
  std::string uninstall{UNINSTALL_KEY};
  std::string product{PRODUCT_KEY};
  std::string run{RUN_KEY};
};
const RegistryKeys& default_registry_keys();

// Writes the nine values of the uninstall entry, then the product key's default value.
// Stops at the first failure with its message; what was written before stays.
Result<void> write_uninstall_entry(std::string_view folder, std::string_view version,
                                   std::uint64_t payload_size,
                                   const RegistryKeys& keys = default_registry_keys());

// Enabled: sets the Run value to "<program>" --autostart. Disabled: deletes it; never fails.
Result<void> set_autostart(std::string_view program_path, bool enabled,
                           const RegistryKeys& keys = default_registry_keys());

// The installation named by the uninstall entry, else by the product key, whose folder holds
// a regular file "vorlane.exe". Never fails: every failure makes a source count as absent.
std::optional<ExistingInstall> read_existing_install(
    const RegistryKeys& keys = default_registry_keys());

}  // namespace vl
