// The JSON form of the records: compact, fields in order, text as UTF-8.

#include "records.hpp"

#include "system/utf.hpp"

namespace vl {

void write_json_string(std::string& out, std::string_view utf8) {
  static const char* hex = "0123456789abcdef";
  // Ill-formed input is first repaired by utf8_lossy, so the loop only ever escapes valid UTF-8,
  // and bytes of 0x80 and above pass through unchanged.
  const std::string text = is_valid_utf8(utf8) ? std::string(utf8) : utf8_lossy(utf8);
  out.push_back('"');
  for (char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          out += "\\u00";
          out.push_back(hex[c >> 4]);
          out.push_back(hex[c & 0xF]);
        } else {
          out.push_back(ch);
        }
    }
  }
  out.push_back('"');
}

// Writes only the name and the number, with no separator; the caller adds the comma or the closing
// brace.
void write_payload_size_field(std::string& out, std::uint64_t bytes) {
  out += "\"payload_size_bytes\":";
  out += std::to_string(bytes);
}

namespace {

// Appends the quoted name and a colon without escaping the name, so names must contain no quotes
// or backslashes.
void field(std::string& out, std::string_view name) {
  out.push_back('"');
  out.append(name);
  out += "\":";
}

// Writes the nested object that serves both as a record of its own and as the existing_install
// field of SetupState.
void append_existing_install(std::string& out, const ExistingInstall& install) {
  out.push_back('{');
  field(out, "install_dir");
  write_json_string(out, install.install_dir);
  out.push_back(',');
  field(out, "version");
  write_json_string(out, install.version);
  out.push_back('}');
}

}  // namespace

std::string serialize_existing_install(const ExistingInstall& install) {
  std::string out;
  append_existing_install(out, install);
  return out;
}

std::string serialize_setup_state(const SetupState& state) {
  std::string out = "{";
  field(out, "mode");
  write_json_string(out, state.mode);
  out.push_back(',');
  field(out, "version");
  write_json_string(out, state.version);
  out.push_back(',');
  field(out, "default_dir");
  write_json_string(out, state.default_dir);
  out.push_back(',');
  field(out, "existing_install");
  // An absent installation is written as the literal null, not as an empty object.
  if (state.existing_install)
    append_existing_install(out, *state.existing_install);
  else
    out += "null";
  out.push_back(',');
  write_payload_size_field(out, state.payload_size_bytes);
  out.push_back('}');
  return out;
}

std::string serialize_setup_progress(const SetupProgress& progress) {
  std::string out = "{";
  field(out, "percent");
  // Percent is written as a bare number with no range check; for example, 42 gives "percent":42.
  out += std::to_string(static_cast<unsigned>(progress.percent));
  out.push_back(',');
  field(out, "stage");
  write_json_string(out, progress.stage);
  out.push_back(',');
  field(out, "detail");
  write_json_string(out, progress.detail);
  out.push_back('}');
  return out;
}

std::string serialize_setup_done(const SetupDone& done) {
  std::string out = "{";
  field(out, "ok");
  // ok and error are written independently, so a SetupDone with ok true and an error set is
  // written exactly as given.
  out += done.ok ? "true" : "false";
  out.push_back(',');
  field(out, "error");
  if (done.error)
    write_json_string(out, *done.error);
  else
    out += "null";
  out.push_back('}');
  return out;
}

}  // namespace vl
