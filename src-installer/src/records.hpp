#pragma once
// The records the host sends to the page: the setup state (answer of get_setup_state), the
// progress and the end of a job. Each is written as one compact JSON object, fields in the
// order below, text as UTF-8, absent optionals as null.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vl {

inline constexpr std::string_view SETUP_VERSION = "0.8.0";

// The unpacked size in bytes of the program an install writes (from the embedded payload).
std::uint64_t payload_unpacked_size();

struct ExistingInstall {
  std::string install_dir;
  std::string version;  // may be empty
  bool operator==(const ExistingInstall&) const = default;
};

struct SetupState {
  std::string mode = "install";
  std::string version{SETUP_VERSION};
  std::string default_dir;
  std::optional<ExistingInstall> existing_install;
  std::uint64_t payload_size_bytes = 0;
};

struct SetupProgress {
  std::uint8_t percent = 0;
  std::string stage;
  std::string detail;
};

struct SetupDone {
  bool ok = true;
  std::optional<std::string> error;  // none on success
};

// Appends a JSON string (quotes, escapes; ill-formed UTF-8 becomes U+FFFD).
void write_json_string(std::string& out, std::string_view utf8);

// Appends "payload_size_bytes":N, the last field of SetupState.
void write_payload_size_field(std::string& out, std::uint64_t bytes);

std::string serialize_setup_state(const SetupState& state);
std::string serialize_existing_install(const ExistingInstall& install);
std::string serialize_setup_progress(const SetupProgress& progress);
std::string serialize_setup_done(const SetupDone& done);

}  // namespace vl
