// Lookup and decoding of the embedded page files.

#include "embedded_assets.hpp"

#include <brotli/decode.h>

#include <memory>

namespace vl {

std::uint64_t asset_key_hash(std::uint64_t seed, std::string_view key) {
  std::uint64_t h = 0xCBF29CE484222325ull ^ seed;
  for (unsigned char c : key) {
    h ^= c;
    h *= 0x100000001B3ull;
  }
  h ^= h >> 33;
  h *= 0xFF51AFD7ED558CCDull;
  h ^= h >> 33;
  return h;
}

std::uint32_t asset_slot(std::uint64_t hash, std::uint32_t displacement, std::size_t slots) {
  std::uint32_t x = static_cast<std::uint32_t>(hash) ^ displacement;
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  x *= 0x846CA68Bu;
  x ^= x >> 16;
  return static_cast<std::uint32_t>(x % slots);
}

std::size_t asset_bucket_count(std::size_t keys) { return keys == 0 ? 1 : (keys + 3) / 4; }

std::optional<std::vector<std::uint8_t>> decompress_asset(std::span<const std::uint8_t> stream) {
  constexpr std::size_t kPiece = 4096;
  std::unique_ptr<BrotliDecoderState, void (*)(BrotliDecoderState*)> decoder(
      BrotliDecoderCreateInstance(nullptr, nullptr, nullptr), BrotliDecoderDestroyInstance);
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  out.reserve(stream.size());
  std::uint8_t piece[kPiece];
  std::size_t offset = 0;
  std::size_t available_in = 0;
  const std::uint8_t* next_in = nullptr;
  while (true) {
    if (available_in == 0 && offset < stream.size()) {
      std::size_t take = std::min(kPiece, stream.size() - offset);
      next_in = stream.data() + offset;
      available_in = take;
      offset += take;
    }
    std::size_t available_out = kPiece;
    std::uint8_t* next_out = piece;
    auto result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                &available_out, &next_out, nullptr);
    out.insert(out.end(), piece, piece + (kPiece - available_out));
    if (result == BROTLI_DECODER_RESULT_SUCCESS) {
      // Bytes after the end of the stream make it invalid as a whole.
      if (available_in != 0 || offset != stream.size()) return std::nullopt;
      return out;
    }
    if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
    if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT && available_in == 0 &&
        offset >= stream.size())
      return std::nullopt;  // truncated
  }
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::lookup_asset(std::string_view key) const {
  const AssetEntry* entry = record_.assets.find(key);
  if (!entry) return std::nullopt;
  return decompress_asset(entry->data);
}

std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>>
EmbeddedAssets::list_assets() const {
  std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> out;
  for (const auto& e : record_.assets.entries) out.emplace_back(e.key, e.data);
  return out;
}

std::vector<shell::ScriptHash> EmbeddedAssets::page_script_hashes(std::string_view key) const {
  std::vector<shell::ScriptHash> out(record_.script_hashes.begin(), record_.script_hashes.end());
  if (const PageHashEntry* page = record_.page_hashes.find(key))
    out.insert(out.end(), page->hashes.begin(), page->hashes.end());
  return out;
}

}  // namespace vl
