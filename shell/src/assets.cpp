// The asset protocol: how a request for a path on the local origin is answered.

#include "shell/assets.hpp"

#include <array>

namespace shell {

std::string_view content_type_for(std::string_view path) {
  auto slash = path.rfind('/');
  auto dot = path.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
    return "application/octet-stream";
  std::string ext;
  for (char c : path.substr(dot + 1))
    ext.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
  struct Type {
    std::string_view ext, type;
  };
  static constexpr std::array<Type, 22> kTypes{{
      {"html", "text/html"},          {"htm", "text/html"},
      {"js", "text/javascript"},      {"mjs", "text/javascript"},
      {"css", "text/css"},            {"json", "application/json"},
      {"map", "application/json"},    {"png", "image/png"},
      {"jpg", "image/jpeg"},          {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},           {"webp", "image/webp"},
      {"svg", "image/svg+xml"},       {"ico", "image/x-icon"},
      {"ttf", "application/font-sfnt"}, {"otf", "font/otf"},
      {"woff", "font/woff"},          {"woff2", "font/woff2"},
      {"txt", "text/plain"},          {"wasm", "application/wasm"},
      {"xml", "application/xml"},     {"webmanifest", "application/manifest+json"},
  }};
  for (const auto& t : kTypes)
    if (t.ext == ext) return t.type;
  return "application/octet-stream";
}

std::string percent_decode(std::string_view text) {
  auto hex = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex(text[i + 1]), lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

AssetResponse serve_asset(const AssetProvider& provider, std::string_view path,
                          const std::optional<std::string>& csp) {
  auto cut = path.find_first_of("?#");
  if (cut != std::string_view::npos) path = path.substr(0, cut);
  std::string key = percent_decode(path);
  if (key.empty() || key.front() != '/') key.insert(key.begin(), '/');
  while (key.size() > 1 && key.back() == '/') key.pop_back();
  if (key == "/") key = "/index.html";

  AssetResponse response;
  auto bytes = provider.lookup_asset(key);
  if (!bytes) {
    response.status = 500;
    response.content_type = "text/plain";
    std::string body = "asset not found: " + key;
    response.body.assign(body.begin(), body.end());
    return response;
  }
  response.content_type = std::string(content_type_for(key));
  response.body = std::move(*bytes);
  if (csp && response.content_type == "text/html") {
    std::string policy = *csp;
    std::string scripts, styles;
    for (const auto& hash : provider.page_script_hashes(key))
      (hash.kind == ScriptHash::Kind::Script ? scripts : styles) += " " + std::string(hash.text);
    auto add = [&](std::string_view directive, const std::string& hashes) {
      if (hashes.empty()) return;
      auto at = policy.find(directive);
      if (at == std::string::npos) {
        if (!policy.empty() && policy.back() != ';') policy += ';';
        policy += " " + std::string(directive) + " 'self'" + hashes;
      } else {
        auto end = policy.find(';', at);
        policy.insert(end == std::string::npos ? policy.size() : end, hashes);
      }
    };
    add("script-src", scripts);
    add("style-src", styles);
    response.headers.emplace_back("Content-Security-Policy", policy);
  }
  return response;
}

}  // namespace shell
