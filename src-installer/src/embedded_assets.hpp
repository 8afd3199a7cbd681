#pragma once
// The page's files, compiled into the program as Brotli streams, and the asset provider that
// serves them to the shell.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include <shell/assets.hpp>

namespace vl {

struct AssetEntry {
  std::string_view key;                // "/" + path in the page folder
  std::span<const std::uint8_t> data;  // one complete Brotli stream
};

// The hash that places a key; shared by every table built by tools/gen_assets.py.
std::uint64_t asset_key_hash(std::uint64_t seed, std::string_view key);
std::uint32_t asset_slot(std::uint64_t hash, std::uint32_t displacement, std::size_t slots);
std::size_t asset_bucket_count(std::size_t keys);

// A read-only map with a minimal perfect hash over its keys: entries in slot order.
template <class Entry>
struct PerfectHashTable {
  std::span<const Entry> entries;
  std::uint64_t seed = 0;
  std::span<const std::uint32_t> displacements;

  const Entry* find(std::string_view key) const {
    if (entries.empty() || displacements.empty()) return nullptr;
    std::uint64_t h = asset_key_hash(seed, key);
    std::uint32_t d = displacements[(h >> 32) % displacements.size()];
    const Entry& e = entries[asset_slot(h, d, entries.size())];
    return e.key == key ? &e : nullptr;
  }
};

using AssetTable = PerfectHashTable<AssetEntry>;
using ScriptHashList = std::span<const shell::ScriptHash>;

struct PageHashEntry {
  std::string_view key;
  std::span<const shell::ScriptHash> hashes;
};
using PageHashTable = PerfectHashTable<PageHashEntry>;

// Names the three tables; refers to constant data only and owns nothing.
struct EmbeddedAssetRecord {
  AssetTable assets;
  ScriptHashList script_hashes;
  PageHashTable page_hashes;
};

// The record of this build's page (generated).
EmbeddedAssetRecord embedded_asset_record();

// Decodes one Brotli stream; none when it is not a complete, valid stream.
std::optional<std::vector<std::uint8_t>> decompress_asset(std::span<const std::uint8_t> stream);

class EmbeddedAssets final : public shell::AssetProvider {
 public:
  explicit EmbeddedAssets(EmbeddedAssetRecord record) : record_(record) {}
  std::optional<std::vector<std::uint8_t>> lookup_asset(std::string_view key) const override;
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets()
      const override;
  std::vector<shell::ScriptHash> page_script_hashes(std::string_view key) const override;
  const EmbeddedAssetRecord& record() const { return record_; }

 private:
  EmbeddedAssetRecord record_;
};

}  // namespace vl
