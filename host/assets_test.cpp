/*
 * Packs two small texts with Brotli, lays them out in a table as the server expects, and checks
 * what serve_asset answers for good paths, refused paths and a damaged stream. Each test builds
 * its own Fixture, whose strings and vector own the memory the table points into, so the Fixture
 * must outlive its use.
 */
#include "assets.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalemba {
namespace {

std::string compress(const std::string& text) {
  // The buffer is sized for the worst case; size goes in as the capacity and comes back as the
  // stream length, to which the string is then cut.
  std::string out(BrotliEncoderMaxCompressedSize(text.size()) + 16, '\0');
  size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
                                    reinterpret_cast<const uint8_t*>(text.data()), &size,
                                    reinterpret_cast<uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// A table of two files built the way the packer builds it.
struct Fixture {
  std::string html = "<!doctype html><title>k</title>";
  std::string js = "console.log('kalemba')";
  std::string blob;
  std::vector<EmbeddedFile> files;
  AssetTable table{};

  Fixture() {
    std::string a = compress(html), b = compress(js);
    // The streams lie end to end, so the script's offset is the packed length of the page.
    blob = a + b;
    files = {{"index.html", "text/html; charset=utf-8", 0, a.size(), html.size()},
             {"assets/app.js", "text/javascript; charset=utf-8", a.size(), b.size(), js.size()}};
    table = AssetTable{files.data(), files.size(), reinterpret_cast<const unsigned char*>(blob.data()),
                       nullptr, 0};
  }
};

TEST(Assets, ServesFilesUnchangedWithTheirTypes) {
  Fixture f;
  auto page = serve_asset(f.table, "/index.html", "CSP");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.body, f.html);
  EXPECT_EQ(page.mime, "text/html; charset=utf-8");
  ASSERT_FALSE(page.headers.empty());
  EXPECT_EQ(page.headers[0], (std::pair<std::string, std::string>{"Content-Security-Policy", "CSP"}));

  auto script = serve_asset(f.table, "/assets/app.js?v=1", "CSP");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, f.js);
  for (const auto& [name, value] : script.headers) EXPECT_NE(name, "Content-Security-Policy");

  EXPECT_EQ(serve_asset(f.table, "/", "CSP").body, f.html);
  // %61 is the letter a, so the escape decodes to a path in the table.
  EXPECT_EQ(serve_asset(f.table, "/assets/%61pp.js", "CSP").body, f.js);
}

TEST(Assets, NothingOutsideTheTable) {
  Fixture f;
  const char* refused[] = {
      "/../index.html", "/assets/../index.html", "/%2e%2e/index.html", "/assets/%2E%2E/index.html",
      "/..%2findex.html", "//etc/passwd", "/%2fetc/passwd", "/etc/passwd", "/assets/app.js/",
      "/./index.html", "/assets//app.js", "/index.html%00", "/%zz", "/%4", "/assets\\app.js",
      "/missing.html", "/ASSETS/APP.JS",
  };
  for (const char* path : refused) {
    auto r = serve_asset(f.table, path, "CSP");
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body, "not found") << path;
  }
}

TEST(Assets, CorruptStreamIsAServerErrorNotGarbage) {
  Fixture f;
  // The table points into blob and the page's stream starts at offset 0, so these flips damage
  // index.html itself.
  f.blob[2] ^= 0x5a;
  f.blob[3] ^= 0x5a;
  auto r = serve_asset(f.table, "/index.html", "CSP");
  EXPECT_NE(r.status, 200);
}

}  // namespace
}  // namespace kalemba
