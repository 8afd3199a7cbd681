// The embedded page: every file comes back as it was, nothing else is found, and the shell's
// asset protocol answers from it.

#include <gtest/gtest.h>

#include <algorithm>

#include "embedded_assets.hpp"
#include "embedded_assets_manifest.hpp"

namespace {

// Each call builds a new provider over the same embedded record.
vl::EmbeddedAssets assets() { return vl::EmbeddedAssets(vl::embedded_asset_record()); }

}  // namespace

TEST(EmbeddedAssets, EveryFileDecompressesToItsPlainSize) {
  auto provider = assets();
  ASSERT_GT(std::size(vl::embedded_assets_manifest::kFiles), 0u);
  // The provider lists exactly the manifest's files.
  EXPECT_EQ(provider.list_assets().size(), std::size(vl::embedded_assets_manifest::kFiles));
  for (const auto& file : vl::embedded_assets_manifest::kFiles) {
    auto bytes = provider.lookup_asset(file.key);
    ASSERT_TRUE(bytes) << file.key;
    // A lookup gives the decompressed bytes, plain_size long. The record's entry still holds the
    // stored stream, stored_size long.
    EXPECT_EQ(bytes->size(), file.plain_size) << file.key;
    auto entry = vl::embedded_asset_record().assets.find(file.key);
    ASSERT_TRUE(entry);
    EXPECT_EQ(entry->data.size(), file.stored_size) << file.key;
  }
}

TEST(EmbeddedAssets, OnlyExactKeysAreFound) {
  auto provider = assets();
  // Only the exact key is found. A missing leading slash, other case, a trailing slash or space, a
  // shorter extension, a doubled slash, the empty key and the bare root all miss.
  for (const char* key : {"installer.html", "/Installer.html", "/installer.html/",
                          "/installer.htm", "/installer.html ", "//installer.html", "", "/",
                          "/missing.js"})
    EXPECT_FALSE(provider.lookup_asset(key)) << key;
  EXPECT_TRUE(provider.lookup_asset("/installer.html"));
}

TEST(EmbeddedAssets, ScriptHashesOfEveryPage) {
  auto provider = assets();
  std::vector<std::string_view> expected(
      vl::embedded_assets_manifest::kScriptHashes,
      vl::embedded_assets_manifest::kScriptHashes + vl::embedded_assets_manifest::kScriptHashCount);
  EXPECT_TRUE(std::is_sorted(expected.begin(), expected.end()));
  // Any page key gets the same sorted list, "/other.html" as well as the installer page.
  for (const char* key : {"/installer.html", "/other.html"}) {
    auto hashes = provider.page_script_hashes(key);
    ASSERT_EQ(hashes.size(), expected.size()) << key;
    for (std::size_t i = 0; i < hashes.size(); ++i) {
      EXPECT_EQ(hashes[i].kind, shell::ScriptHash::Kind::Script);
      EXPECT_EQ(hashes[i].text, expected[i]);
      // 53 characters: the 8 of 'sha256-, 44 of base64 for 32 bytes ending in "=", and the closing
      // quote.
      EXPECT_EQ(hashes[i].text.size(), 53u);
      EXPECT_TRUE(hashes[i].text.starts_with("'sha256-") && hashes[i].text.ends_with("='"));
    }
  }
  std::size_t scripts = std::count_if(
      std::begin(vl::embedded_assets_manifest::kFiles), std::end(vl::embedded_assets_manifest::kFiles),
      [](const auto& f) { return f.key.ends_with(".js"); });
  // One hash for each .js file in the manifest.
  EXPECT_EQ(expected.size(), scripts);
  // The record's page_hashes table has no entry for the installer page, yet the provider still
  // answered the full list above.
  EXPECT_FALSE(vl::embedded_asset_record().page_hashes.find("/installer.html"));
}

TEST(EmbeddedAssets, DamagedStreamsCountAsAbsent) {
  auto entry = vl::embedded_asset_record().assets.find("/installer.html");
  ASSERT_TRUE(entry);
  std::vector<std::uint8_t> stream(entry->data.begin(), entry->data.end());
  // The intact stream decodes, so each failure below comes from its damage alone.
  ASSERT_TRUE(vl::decompress_asset(stream));

  auto truncated = stream;
  truncated.resize(truncated.size() / 2);
  auto trailing = stream;
  trailing.push_back(0);
  auto flipped = stream;
  flipped[flipped.size() / 2] ^= 0xFF;
  std::vector<std::uint8_t> empty;
  // A stream cut in half, one with a stray zero byte appended, and an empty one all count as
  // absent.
  for (const auto& bad : {truncated, trailing, empty})
    EXPECT_FALSE(vl::decompress_asset(bad));
  // A flipped byte either breaks the stream or changes its bytes; it never crashes.
  auto changed = vl::decompress_asset(flipped);
  // The flipped byte sits at the stream's midpoint; if it still decodes, the bytes must differ
  // from the intact decode.
  if (changed) EXPECT_NE(*changed, *vl::decompress_asset(stream));
}

TEST(EmbeddedAssets, LargeStreamsDecodeAcrossPieces) {
  // A stream of a few hundred kilobytes: many 4,096-byte pieces in and out.
  for (const auto& file : vl::embedded_assets_manifest::kFiles) {
    // Files under 12,288 bytes (3 × 4,096) are skipped, so each file checked spans several pieces.
    if (file.plain_size < 3 * 4096) continue;
    auto bytes = assets().lookup_asset(file.key);
    ASSERT_TRUE(bytes) << file.key;
    EXPECT_EQ(bytes->size(), file.plain_size);
  }
}

TEST(EmbeddedAssets, ServedThroughTheAssetProtocol) {
  auto provider = assets();
  // The query string is dropped before the lookup. The page comes back as text/html with no extra
  // headers.
  auto page = shell::serve_asset(provider, "/installer.html?mode=uninstall");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html");
  EXPECT_EQ(page.body, *provider.lookup_asset("/installer.html"));
  EXPECT_TRUE(page.headers.empty());
  for (const auto& file : vl::embedded_assets_manifest::kFiles) {
    auto r = shell::serve_asset(provider, file.key);
    EXPECT_EQ(r.status, 200) << file.key;
    EXPECT_EQ(r.body.size(), file.plain_size) << file.key;
    if (file.key.ends_with(".js")) EXPECT_EQ(r.content_type, "text/javascript");
    if (file.key.ends_with(".css")) EXPECT_EQ(r.content_type, "text/css");
    if (file.key.ends_with(".ttf")) EXPECT_EQ(r.content_type, "application/font-sfnt");
    if (file.key.ends_with(".png")) EXPECT_EQ(r.content_type, "image/png");
  }
  auto missing = shell::serve_asset(provider, "/missing.js");
  // A missing key answers 500 rather than 404, with a plain-text body naming the path.
  EXPECT_EQ(missing.status, 500);
  EXPECT_EQ(missing.content_type, "text/plain");
  EXPECT_EQ(std::string(missing.body.begin(), missing.body.end()), "asset not found: /missing.js");
}

#include "synthetic_assets_manifest.hpp"

namespace vl {
// Declared here to build a second provider over a record with many keys.
EmbeddedAssetRecord synthetic_assets_record();
}

TEST(EmbeddedAssets, ManyKeysEachFoundInItsOwnSlot) {
  vl::EmbeddedAssets provider(vl::synthetic_assets_record());
  const auto& files = vl::synthetic_assets_manifest::kFiles;
  ASSERT_GE(std::size(files), 60u);
  EXPECT_EQ(provider.list_assets().size(), std::size(files));
  for (const auto& file : files) {
    auto bytes = provider.lookup_asset(file.key);
    ASSERT_TRUE(bytes) << file.key;
    EXPECT_EQ(bytes->size(), file.plain_size) << file.key;
    std::string key(file.key);
    // For every key, dropping the leading slash, adding a trailing slash, adding a letter or
    // dropping the last character each misses.
    for (std::string miss : {key.substr(1), key + "/", key + "x", key.substr(0, key.size() - 1)})
      EXPECT_FALSE(provider.lookup_asset(miss)) << miss;
  }
  // Keys with non-ASCII characters and spaces are found as raw text.
  EXPECT_TRUE(provider.lookup_asset("/资源/图标 1.png"));
  auto css = *provider.lookup_asset("/a b.css");
  EXPECT_EQ(std::string(css.begin(), css.end()), "content of a b.css\n");
  // Through the protocol, the percent-encoded space is decoded and the query dropped before the
  // lookup.
  EXPECT_EQ(shell::serve_asset(provider, "/a%20b.css?x").content_type, "text/css");
}
