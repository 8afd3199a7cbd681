#pragma once
// Pages come from an asset provider; the shell serves them on a local origin of its own.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace shell {

class AppHandle;

struct ScriptHash {
  enum class Kind { Script, Style };
  Kind kind = Kind::Script;
  std::string_view text;  // "'sha256-...'"
};

class AssetProvider {
 public:
  virtual ~AssetProvider() = default;
  // Called once when the application starts.
  virtual void on_start(AppHandle& app) {}
  // The plain bytes of the asset under `key` ("/" + path), or none. Called on worker threads,
  // several at a time: it must not touch the UI.
  virtual std::optional<std::vector<std::uint8_t>> lookup_asset(std::string_view key) const = 0;
  // Every (key, stored bytes), nothing decoded.
  virtual std::vector<std::pair<std::string_view, std::span<const std::uint8_t>>> list_assets()
      const = 0;
  // Hashes for a content security policy of the HTML asset `key`.
  virtual std::vector<ScriptHash> page_script_hashes(std::string_view key) const = 0;
};

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::vector<std::uint8_t> body;
};

// The content type the shell gives a path, by its extension.
std::string_view content_type_for(std::string_view path);

// Decodes %XX escapes; a malformed escape stays as it is.
std::string percent_decode(std::string_view text);

// Answers one request for `path` (the address after the origin: path, query, fragment).
// `csp`: the content security policy to send with HTML answers, if any.
AssetResponse serve_asset(const AssetProvider& provider, std::string_view path,
                          const std::optional<std::string>& csp = std::nullopt);

}  // namespace shell
