#include <gtest/gtest.h>

#include <map>

#include <shell/assets.hpp>
#include <shell/testing.hpp>

namespace {

using shell::MapAssets;

std::string body(const shell::AssetResponse& r) { return {r.body.begin(), r.body.end()}; }

bool has_header(const shell::AssetResponse& r, std::string_view name) {
  for (const auto& [n, v] : r.headers)
    if (n == name) return true;
  return false;
}

}  // namespace

TEST(ContentType, ByExtension) {
  struct Case {
    const char* path;
    const char* type;
  } cases[] = {
      {"/installer.html", "text/html"},
      {"/assets/a-B1.js", "text/javascript"},
      {"/assets/a.css", "text/css"},
      {"/app-icon.png", "image/png"},
      {"/assets/HarmonyOS_Sans_Regular-BHHgWLDZ.ttf", "application/font-sfnt"},
      {"/assets/x.woff2", "font/woff2"},
      {"/assets/x.svg", "image/svg+xml"},
      {"/A.JS", "text/javascript"},
      {"/no-extension", "application/octet-stream"},
      {"/dir.d/file", "application/octet-stream"},
  };
  for (const auto& c : cases) EXPECT_EQ(shell::content_type_for(c.path), c.type) << c.path;
}

TEST(PercentDecode, EscapesAndMalformedOnes) {
  EXPECT_EQ(shell::percent_decode("/a%20b.js"), "/a b.js");
  EXPECT_EQ(shell::percent_decode("/%E5%AE%89.html"), "/\xE5\xAE\x89.html");
  EXPECT_EQ(shell::percent_decode("/100%"), "/100%");
  EXPECT_EQ(shell::percent_decode("/%zz%4"), "/%zz%4");
}

TEST(ServeAsset, PathsTypesAndTheMissingAnswer) {
  MapAssets assets;
  assets.files["/installer.html"] = "<!doctype html>";
  assets.files["/assets/main.js"] = "export {}";
  assets.files["/index.html"] = "index";
  assets.files["/a b.css"] = "body{}";

  struct Case {
    const char* request;
    int status;
    const char* type;
    const char* body;
  } cases[] = {
      {"/installer.html", 200, "text/html", "<!doctype html>"},
      {"/installer.html?mode=uninstall", 200, "text/html", "<!doctype html>"},
      {"/installer.html#top", 200, "text/html", "<!doctype html>"},
      {"installer.html", 200, "text/html", "<!doctype html>"},
      {"/installer.html/", 200, "text/html", "<!doctype html>"},
      {"/assets/main.js?v=1#x", 200, "text/javascript", "export {}"},
      {"/a%20b.css", 200, "text/css", "body{}"},
      {"/", 200, "text/html", "index"},
      {"", 200, "text/html", "index"},
      {"/missing.js", 500, "text/plain", "asset not found: /missing.js"},
      {"/Installer.html", 500, "text/plain", "asset not found: /Installer.html"},
      {"/missing.js?x=1", 500, "text/plain", "asset not found: /missing.js"},
  };
  for (const auto& c : cases) {
    auto r = shell::serve_asset(assets, c.request);
    EXPECT_EQ(r.status, c.status) << c.request;
    EXPECT_EQ(r.content_type, c.type) << c.request;
    EXPECT_EQ(body(r), c.body) << c.request;
    EXPECT_FALSE(has_header(r, "Content-Security-Policy")) << c.request;
  }
}

TEST(ServeAsset, PolicyHeaderOnlyWhenConfigured) {
  MapAssets assets;
  assets.files["/p.html"] = "x";
  assets.files["/p.js"] = "y";
  assets.hashes = {{shell::ScriptHash::Kind::Script, "'sha256-abc='"}};
  auto html = shell::serve_asset(assets, "/p.html", std::string("default-src 'self'"));
  ASSERT_EQ(html.headers.size(), 1u);
  EXPECT_EQ(html.headers[0].first, "Content-Security-Policy");
  EXPECT_NE(html.headers[0].second.find("script-src 'self' 'sha256-abc='"), std::string::npos);
  auto js = shell::serve_asset(assets, "/p.js", std::string("default-src 'self'"));
  EXPECT_TRUE(js.headers.empty());
}
