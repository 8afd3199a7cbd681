// The asset protocol on any requested address: query and fragment never reach the lookup,
// a missing asset is the plain-text 500 answer naming the key it looked for, a found one is
// served whole with the type of its key, and the embedded table finds a key only when it is
// exactly one of its own.

#include <map>

#include <shell/assets.hpp>
#include <shell/testing.hpp>

#include "embedded_assets.hpp"
#include "fuzz_support.hpp"

namespace {

constexpr std::string_view kNotFound = "asset not found: ";

struct Fixture {
  vl::EmbeddedAssets embedded{vl::embedded_asset_record()};
  std::map<std::string, std::vector<std::uint8_t>, std::less<>> plain;  // embedded, decoded
  shell::MapAssets pages{{{"/index.html", "<p>index</p>"},
                          {"/资源/图标 1.png", "icon"},
                          {"/a b.css", "css"},
                          {"/x/y/z/deep.txt", "deep"},
                          {"/%41.txt", "percent"}}};

  Fixture() {
    for (const auto& [key, stored] : embedded.list_assets()) {
      auto bytes = vl::decompress_asset(stored);
      FUZZ_CHECK(bytes.has_value());
      plain.emplace(std::string(key), std::move(*bytes));
    }
    FUZZ_CHECK(!plain.empty());
  }
};

const Fixture& fixture() {
  static const Fixture f;
  return f;
}

bool same(const shell::AssetResponse& a, const shell::AssetResponse& b) {
  return a.status == b.status && a.content_type == b.content_type && a.body == b.body &&
         a.headers == b.headers;
}

// One answer, and what it must look like whatever the address.
shell::AssetResponse answer(const shell::AssetProvider& provider, std::string_view address,
                            const std::optional<std::string>& csp = std::nullopt) {
  shell::AssetResponse r = shell::serve_asset(provider, address, csp);
  if (r.status == 500) {
    FUZZ_CHECK(r.content_type == "text/plain");
    const std::string body(r.body.begin(), r.body.end());
    FUZZ_CHECK(body.compare(0, kNotFound.size(), kNotFound) == 0);
    const std::string key = body.substr(kNotFound.size());
    FUZZ_CHECK(!key.empty() && key.front() == '/');
    FUZZ_CHECK(!provider.lookup_asset(key).has_value());
  } else {
    FUZZ_CHECK(r.status == 200);
  }
  return r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const Fixture& f = fixture();
  const std::string address(reinterpret_cast<const char*>(data), size);
  const std::string_view path = std::string_view(address).substr(0, address.find_first_of("?#"));

  for (const shell::AssetProvider* provider :
       {static_cast<const shell::AssetProvider*>(&f.embedded),
        static_cast<const shell::AssetProvider*>(&f.pages)}) {
    const shell::AssetResponse whole = answer(*provider, address);
    // Query and fragment are cut before the lookup.
    FUZZ_CHECK(same(whole, answer(*provider, path)));
    FUZZ_CHECK(same(whole, answer(*provider, std::string(path) + "?mode=uninstall#top")));
    // With a policy, only an HTML answer gains the header; nothing else changes.
    const shell::AssetResponse with_policy = answer(*provider, address, "default-src 'self'");
    FUZZ_CHECK(with_policy.status == whole.status && with_policy.body == whole.body);
    FUZZ_CHECK(with_policy.headers.empty() ==
               (whole.status != 200 || whole.content_type != "text/html"));
  }

  // A found embedded asset is the whole plain file of one of the table's keys.
  const shell::AssetResponse r = answer(f.embedded, address);
  if (r.status == 200) {
    bool found = false;
    for (const auto& [key, bytes] : f.plain)
      if (bytes == r.body && shell::content_type_for(key) == r.content_type) found = true;
    FUZZ_CHECK(found);
  }

  // The table itself: the input as a key is found exactly when it is one.
  const auto direct = f.embedded.lookup_asset(address);
  const auto it = f.plain.find(address);
  FUZZ_CHECK(direct.has_value() == (it != f.plain.end()));
  if (direct) FUZZ_CHECK(*direct == it->second);

  // Decoding escapes never lengthens the text, and undoes a full encoding.
  const std::string decoded = shell::percent_decode(address);
  FUZZ_CHECK(decoded.size() <= address.size());
  std::string encoded;
  static const char* hex = "0123456789ABCDEF";
  for (unsigned char c : address) {
    encoded.push_back('%');
    encoded.push_back(hex[c >> 4]);
    encoded.push_back(hex[c & 15]);
  }
  FUZZ_CHECK(shell::percent_decode(encoded) == address);
  return 0;
}
