// The JSON records the host sends the page: any text in any field comes back, through a
// standard JSON reader, as the same value (ill-formed UTF-8 as its U+FFFD form), with the
// fields in their fixed order.

#include <fuzzer/FuzzedDataProvider.h>

#include <nlohmann/json.hpp>

#include "fuzz_support.hpp"
#include "records.hpp"
#include "system/utf.hpp"

namespace {

using ordered = nlohmann::ordered_json;

// The value a text field must read back as: the text itself when it is valid UTF-8, otherwise its
// vl::utf8_lossy form, which the record writer has to match byte for byte.
std::string as_sent(const std::string& text) {
  return vl::is_valid_utf8(text) ? text : vl::utf8_lossy(text);
}

// Parsing without exceptions turns malformed output into a discarded value, so a bad record fails
// the check instead of throwing; each record must also be an object.
ordered parse(const std::string& text) {
  ordered doc = ordered::parse(text, nullptr, false);
  FUZZ_CHECK(!doc.is_discarded());
  FUZZ_CHECK(doc.is_object());
  return doc;
}

// ordered_json keeps fields in written order, so walking the document beside the key list checks
// the count and the order at once; a missing, extra or swapped field fails.
void check_keys(const ordered& doc, std::initializer_list<const char*> keys) {
  FUZZ_CHECK(doc.size() == keys.size());
  auto it = doc.begin();
  for (const char* key : keys) FUZZ_CHECK((it++).key() == key);
}

}  // namespace

// The provider yields empty texts and zero values once input runs out, so even an empty input
// serializes every record.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string a = in.ConsumeRandomLengthString(512);
  const std::string b = in.ConsumeRandomLengthString(512);
  const std::string c = in.ConsumeRandomLengthString(512);
  const bool flag = in.ConsumeBool();
  const std::uint8_t percent = in.ConsumeIntegral<std::uint8_t>();
  const std::uint64_t bytes = in.ConsumeIntegral<std::uint64_t>();

  {
    vl::SetupState state;
    state.mode = a;
    state.version = b;
    state.default_dir = c;
    // install_dir gets b and version gets c, as the checks below expect.
    if (flag) state.existing_install = vl::ExistingInstall{b, c};
    state.payload_size_bytes = bytes;
    const ordered doc = parse(vl::serialize_setup_state(state));
    check_keys(doc, {"mode", "version", "default_dir", "existing_install", "payload_size_bytes"});
    FUZZ_CHECK(doc["mode"] == as_sent(a));
    FUZZ_CHECK(doc["version"] == as_sent(b));
    FUZZ_CHECK(doc["default_dir"] == as_sent(c));
    FUZZ_CHECK(doc["payload_size_bytes"].is_number_unsigned());
    // Read back as a 64-bit unsigned number, so values beyond double precision must survive
    // exactly.
    FUZZ_CHECK(doc["payload_size_bytes"].get<std::uint64_t>() == bytes);
    if (flag) {
      const ordered& existing = doc["existing_install"];
      FUZZ_CHECK(existing.is_object());
      check_keys(existing, {"install_dir", "version"});
      FUZZ_CHECK(existing["install_dir"] == as_sent(b));
      FUZZ_CHECK(existing["version"] == as_sent(c));
      // The nested object must equal what the standalone writer produces.
      FUZZ_CHECK(parse(vl::serialize_existing_install(*state.existing_install)) == existing);
    } else {
      FUZZ_CHECK(doc["existing_install"].is_null());
    }
  }
  {
    const ordered doc = parse(vl::serialize_setup_progress({percent, a, b}));
    check_keys(doc, {"percent", "stage", "detail"});
    FUZZ_CHECK(doc["percent"].is_number_unsigned());
    FUZZ_CHECK(doc["percent"].get<unsigned>() == percent);
    FUZZ_CHECK(doc["stage"] == as_sent(a));
    FUZZ_CHECK(doc["detail"] == as_sent(b));
  }
  {
    // A success carries no error (null); a failure carries c as its text.
    vl::SetupDone done{flag, flag ? std::nullopt : std::optional<std::string>(c)};
    const ordered doc = parse(vl::serialize_setup_done(done));
    check_keys(doc, {"ok", "error"});
    FUZZ_CHECK(doc["ok"] == flag);
    if (flag)
      FUZZ_CHECK(doc["error"].is_null());
    else
      FUZZ_CHECK(doc["error"] == as_sent(c));
  }
  {
    // One string on its own, as the other records write their text fields.
    std::string out;
    // out starts empty, so it must hold exactly one JSON string.
    vl::write_json_string(out, a);
    const ordered value = ordered::parse(out, nullptr, false);
    FUZZ_CHECK(value.is_string());
    FUZZ_CHECK(value == as_sent(a));
  }
  return 0;
}
