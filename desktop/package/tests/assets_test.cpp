/*
 * Checks the path from a table of compressed files to a served response: lookup must return the
 * exact bytes of the built page, serve must map URLs to them with the right type and policy, and
 * damaged tables must end in the page document or the plain error page. Generated tables, two of
 * them compared with the folders they were made from, cover the normal cases; HandMadeTable covers
 * the broken ones. An Assets object keeps only a pointer to its table, so a test must keep the
 * table alive for as long as it uses the object.
 */
#include "larkspin/package/assets.hpp"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include "larkspin/package/csp.hpp"

namespace larkspin::package {
// These stand outside the unnamed namespace below, where they would declare other functions, local
// to this file, that have no definition.
const AssetTable& test_serve_asset_table();
const AssetTable& test_noindex_asset_table();
}  // namespace larkspin::package

namespace larkspin::package {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// Every file of a build folder, by URL path.
std::map<std::string, std::string> dist_files(const fs::path& dist) {
  std::map<std::string, std::string> files;
  // Keys take the form the table uses, with a leading slash and forward slashes: assets/app.js in
  // the folder becomes "/assets/app.js".
  for (const auto& entry : fs::recursive_directory_iterator(dist)) {
    if (entry.is_regular_file())
      files.emplace("/" + fs::relative(entry.path(), dist).generic_string(), read_file(entry.path()));
  }
  return files;
}

// Builds the form in which a policy names a script. The 32 digest bytes give 44 base64 characters;
// with "'sha256-" in front and the closing quote that makes 53, the length expected of every hash
// in the table.
std::string sha256_source(std::string_view bytes) {
  EXPECT_GE(sodium_init(), 0);
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  // The length macro counts the terminating zero, which is where the std::string made from this
  // array stops.
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

std::string brotli(std::string_view bytes) {
  std::string out(BrotliEncoderMaxCompressedSize(bytes.size()) + 16, '\0');
  // Goes in as the room available and comes back as the length of the stream, to which the text is
  // then cut.
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(5, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                                    reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                                    reinterpret_cast<std::uint8_t*>(out.data())));
  out.resize(size);
  return out;
}

// The pointer leads into the response's own headers, so it must not be used after that response is
// gone. Names are compared with case.
const std::string* header(const AssetResponse& response, std::string_view name) {
  for (const auto& [key, value] : response.headers)
    if (key == name) return &value;
  return nullptr;
}

// The sources of one directive of a policy text, or nothing when the directive is absent.
std::optional<std::vector<std::string>> directive(std::string_view policy, std::string_view name) {
  std::istringstream in{std::string(policy)};
  std::string part;
  while (std::getline(in, part, ';')) {
    std::istringstream words(part);
    std::string first;
    // Reading by words swallows the space after ";" and skips a part with no words.
    if (!(words >> first) || first != name) continue;
    std::vector<std::string> sources;
    for (std::string word; words >> word;) sources.push_back(word);
    // A directive without sources gives an empty list, which differs from the absent result below.
    return sources;
  }
  return std::nullopt;
}

// Compares a table with its folder in both directions, so a file left out and a stale entry both
// fail. The fatal assertions end only this helper; the calling test goes on after it.
void expect_table_matches_dist(const AssetTable& table, const fs::path& dist) {
  Assets assets(table, std::string(CONTENT_SECURITY_POLICY));
  auto files = dist_files(dist);
  // An empty folder would agree with an empty table and prove nothing.
  ASSERT_FALSE(files.empty());

  std::set<std::string> keys;
  for (const auto& entry : table.entries) keys.insert(std::string(entry.key));
  std::set<std::string> expected_keys;
  for (const auto& [key, bytes] : files) expected_keys.insert(key);
  EXPECT_EQ(keys, expected_keys);

  // A multiset, because two script files with the same bytes share a hash and the table is
  // expected to list it once for each.
  std::multiset<std::string> expected_hashes;
  for (const auto& [key, bytes] : files) {
    std::optional<std::string> decoded = assets.lookup(key);
    ASSERT_TRUE(decoded.has_value()) << key;
    EXPECT_EQ(*decoded, bytes) << key;
    // The length test comes first, since size() - 3 would wrap around for a shorter key.
    if (key.size() > 3 && key.substr(key.size() - 3) == ".js")
      expected_hashes.insert(sha256_source(*decoded));
  }
  // Read again, once every stream of the table has been read and its pages given back.
  for (const auto& [key, bytes] : files) EXPECT_EQ(assets.lookup(key), bytes) << key << ", read again";
  std::multiset<std::string> hashes(table.script_hashes.begin(), table.script_hashes.end());
  EXPECT_EQ(hashes, expected_hashes);
  for (const auto& hash : hashes) EXPECT_EQ(hash.size(), 53u);
}

TEST(AssetTable, EmbeddedPageRoundTripsEveryFileWithItsScriptHashes) {
  expect_table_matches_dist(embedded_asset_table(), LARKSPIN_EMBEDDED_DIST);
  Assets assets(embedded_asset_table(), std::string(CONTENT_SECURITY_POLICY));
  EXPECT_TRUE(assets.lookup("/index.html").has_value());
}

TEST(AssetTable, EverySameOriginReferenceOfThePageDocumentIsEmbedded) {
  Assets assets(embedded_asset_table(), std::string(CONTENT_SECURITY_POLICY));
  // Throws, and so fails the test, when the page document is absent. The iterators below refer
  // into this string, so it has to stay a named variable.
  std::string page = assets.lookup("/index.html").value();
  std::regex reference(R"re((?:src|href)="(/[^/"][^"]*)")re");
  int count = 0;
  for (auto it = std::sregex_iterator(page.begin(), page.end(), reference); it != std::sregex_iterator();
       ++it) {
    std::string key = (*it)[1].str();
    // lookup takes bare keys, so "/a.js?v=2" has to be cut to "/a.js" first.
    key = key.substr(0, key.find_first_of("?#"));
    EXPECT_TRUE(assets.lookup(key).has_value()) << key;
    ++count;
  }
  EXPECT_GE(count, 1);  // at least the page's own script
}

TEST(AssetTable, ServeFixtureRoundTripsEveryFileWithItsScriptHashes) {
  expect_table_matches_dist(test_serve_asset_table(), LARKSPIN_SERVE_DIST);
}

TEST(AssetTable, EntriesAreSortedAndStreamsLieInsideTheBlob) {
  for (const AssetTable* table :
       {&embedded_asset_table(), &test_serve_asset_table(), &test_noindex_asset_table()}) {
    EXPECT_TRUE(table->blob_in_image) << "a generated table's blob is part of the executable";
    for (std::size_t i = 0; i < table->entries.size(); ++i) {
      const auto& entry = table->entries[i];
      // Added as size_t, as lookup does in its own bounds check, so the sum is not cut to 32 bits.
      EXPECT_LE(static_cast<std::size_t>(entry.offset) + entry.stored_size, table->blob.size());
      if (i > 0) {
        // lookup does a binary search and would miss entries that are out of order. Strictly
        // rising keys also rule out duplicates.
        EXPECT_LT(table->entries[i - 1].key, entry.key);
      }
    }
  }
}

TEST(AssetTable, HashesTheInlineScriptsOfEachDocument) {
  Assets assets(test_serve_asset_table(), std::string(CONTENT_SECURITY_POLICY));
  auto hashes = assets.script_hashes_for("/inline.html");
  const auto& table_hashes = test_serve_asset_table().script_hashes;
  // The table's hashes come first and the document's own two after them. Fatal, because the
  // iterator arithmetic below relies on that length.
  ASSERT_EQ(hashes.size(), table_hashes.size() + 2);
  EXPECT_TRUE(std::equal(table_hashes.begin(), table_hashes.end(), hashes.begin()));
  std::set<std::string> inline_hashes(hashes.begin() + static_cast<std::ptrdiff_t>(table_hashes.size()),
                                      hashes.end());
  EXPECT_EQ(inline_hashes, (std::set<std::string>{sha256_source("window.answer = 42;"),
                                                  sha256_source("console.log(\"second\");")}));
  // This document has no inline scripts of its own, so only the table's hashes remain.
  EXPECT_EQ(assets.script_hashes_for("/index.html").size(), table_hashes.size());
}

TEST(AssetTable, LookupOfAnUnknownKeyIsAbsent) {
  Assets assets(test_serve_asset_table(), std::string(CONTENT_SECURITY_POLICY));
  // lookup compares keys exactly: a missing leading slash, other case, a trailing slash or a
  // folder's name all miss. Tidying the path and trying alternatives is the work of serve.
  for (std::string_view key : {"", "/", "index.html", "/INDEX.HTML", "/index.html/", "/assets", "/nope.js"})
    EXPECT_FALSE(assets.lookup(key).has_value()) << key;
}

// served_key names the table entry whose bytes must come back for the URL, which often differs
// from the URL's own path.
struct ServeCase {
  std::string url;
  std::string served_key;
  std::string content_type;
};

TEST(AssetServing, ResolvesPathsToFilesWithTheirContentTypes) {
  Assets assets(test_serve_asset_table(), std::string(CONTENT_SECURITY_POLICY));
  const std::string origin = "larkspin://localhost";
  // serve tries the path itself, then with ".html", then with "/index.html", and last the page
  // document. "/about/" loses its slash and is found as "/about.html"; "/docs" is found at the
  // third try; "/admin" misses all three and gets "/index.html". Escapes are decoded before the
  // search, so "%61ssets" is "assets". A foreign scheme, host or port leaves an empty path, which
  // also leads to the page document.
  const ServeCase cases[] = {
      {origin, "/index.html", "text/html"},
      {origin + "/", "/index.html", "text/html"},
      {origin + "/index", "/index.html", "text/html"},
      {origin + "/index.html", "/index.html", "text/html"},
      {origin + "/about", "/about.html", "text/html"},
      {origin + "/about/", "/about.html", "text/html"},
      {origin + "/docs", "/docs/index.html", "text/html"},
      {origin + "/docs/", "/docs/index.html", "text/html"},
      {origin + "/admin", "/index.html", "text/html"},
      {origin + "/invite/abc?x=1#y", "/index.html", "text/html"},
      {origin + "/assets", "/index.html", "text/html"},
      {origin + "/assets/app.js?v=2", "/assets/app.js", "text/javascript"},
      {origin + "/assets/app.js#top", "/assets/app.js", "text/javascript"},
      {origin + "/assets/style.css", "/assets/style.css", "text/css"},
      {origin + "/%61ssets/app.js", "/assets/app.js", "text/javascript"},
      {origin + "/space%20name.txt", "/space name.txt", "text/plain"},
      {origin + "/%ZZ", "/index.html", "text/html"},
      {origin + "/%00", "/index.html", "text/html"},
      {origin + "/%", "/index.html", "text/html"},
      {origin + "/image.png", "/image.png", "image/png"},
      {origin + "/font.woff2", "/font.woff2", "application/font-woff"},
      {origin + "/favicon.ico", "/favicon.ico", "image/vnd.microsoft.icon"},
      {origin + "/logo.svg", "/logo.svg", "image/svg+xml"},
      {origin + "/tricky.svg", "/tricky.svg", "image/svg+xml"},
      {origin + "/data.json", "/data.json", "application/json"},
      {origin + "/robots.txt", "/robots.txt", "text/plain"},
      {origin + "/sniffed.txt", "/sniffed.txt", "text/html"},
      {origin + "/site.webmanifest", "/site.webmanifest", "text/html"},
      {origin + "/.well-known/apple-app-site-association", "/.well-known/apple-app-site-association",
       "application/octet-stream"},
      {"LARKSPIN://LOCALHOST/robots.txt", "/robots.txt", "text/plain"},
      {"larkspin://localhost:8080/robots.txt", "/index.html", "text/html"},
      {"larkspin://elsewhere/robots.txt", "/index.html", "text/html"},
      {"https://localhost/robots.txt", "/index.html", "text/html"},
      {"", "/index.html", "text/html"},
  };
  for (const auto& c : cases) {
    AssetResponse response = assets.serve(c.url);
    EXPECT_EQ(response.status, 200) << c.url;
    EXPECT_EQ(response.content_type, c.content_type) << c.url;
    EXPECT_EQ(response.body, assets.lookup(c.served_key).value()) << c.url;
    // The header follows the key that was served, not the URL: "/about" carries it because
    // "/about.html" answers.
    bool is_html_document =
        c.served_key.size() > 5 && c.served_key.substr(c.served_key.size() - 5) == ".html";
    EXPECT_EQ(header(response, "Content-Security-Policy") != nullptr, is_html_document) << c.url;
  }
}

TEST(AssetServing, HtmlDocumentsCarryThePolicyWithEveryScriptHash) {
  Assets assets(test_serve_asset_table(), std::string(CONTENT_SECURITY_POLICY));
  // No file has this name, so the answer is "/index.html", which adds no inline hashes to those of
  // the table.
  AssetResponse response = assets.serve("larkspin://localhost/admin");
  const std::string* policy = header(response, "Content-Security-Policy");
  ASSERT_NE(policy, nullptr);
  auto script_src = directive(*policy, "script-src");
  ASSERT_TRUE(script_src.has_value());
  const auto& hashes = test_serve_asset_table().script_hashes;
  // One source more than there are hashes, for "'self'", which must stay in front.
  ASSERT_EQ(script_src->size(), 1 + hashes.size());
  EXPECT_EQ(script_src->front(), "'self'");
  EXPECT_TRUE(std::equal(hashes.begin(), hashes.end(), script_src->begin() + 1));
  for (std::string_view name : {"default-src", "style-src", "font-src", "img-src", "media-src", "connect-src",
                                "frame-src", "object-src", "base-uri", "form-action", "frame-ancestors"}) {
    // Compared as lists of sources, so the spacing of the rewritten policy does not matter.
    EXPECT_EQ(directive(*policy, name), directive(CONTENT_SECURITY_POLICY, name)) << name;
  }
}

TEST(AssetServing, AMissingPageDocumentAnswersAPlainErrorPage) {
  // This fixture has "/app.js" but no "/index.html", so a URL that matches no file has nothing
  // left to fall back on.
  Assets assets(test_noindex_asset_table(), std::string(CONTENT_SECURITY_POLICY));
  for (std::string_view url :
       {"larkspin://localhost/", "larkspin://localhost/admin", "larkspin://localhost/x.js"}) {
    AssetResponse response = assets.serve(url);
    EXPECT_EQ(response.status, 500) << url;
    EXPECT_EQ(response.content_type, "text/plain; charset=utf-8");
    EXPECT_FALSE(response.body.empty());
    EXPECT_TRUE(response.headers.empty());
  }
  // The error page is chosen per request: a file that exists is still served while the page
  // document is missing.
  AssetResponse script = assets.serve("larkspin://localhost/app.js");
  EXPECT_EQ(script.status, 200);
  EXPECT_EQ(script.body, "console.log(\"no page\");\n");
}

// A table made in the test, with streams that are damaged in different ways.
struct HandMadeTable {
  // table.blob points into this string, so a copied object would still read the blob of the
  // original.
  std::string blob;
  std::vector<AssetEntry> entries;
  AssetTable table;

  // Pass the files in ascending key order, since lookup searches by halves and nothing here sorts
  // them. The decoded size is recorded as given, which lets a test claim a wrong one, and
  // extra_offset shifts every recorded offset away from the stream's real place.
  HandMadeTable(std::vector<std::pair<std::string_view, std::pair<std::string, std::uint32_t>>> files,
                std::uint32_t extra_offset = 0) {
    for (auto& [key, stream_and_size] : files) {
      auto& [stream, decoded_size] = stream_and_size;
      // The blob's size before the append is where this stream will start.
      entries.push_back(AssetEntry{key, static_cast<std::uint32_t>(blob.size()) + extra_offset,
                                   static_cast<std::uint32_t>(stream.size()), decoded_size});
      blob += stream;
    }
    table.entries = entries;
    // Taken only after the loop, because appending can move the string's bytes and leave an
    // earlier span dangling.
    table.blob = std::span(reinterpret_cast<const std::uint8_t*>(blob.data()), blob.size());
  }
};

// Only a blob in the executable's image gives its pages back: a table's blob in memory (here a few pages of
// random bytes, which Brotli stores nearly as they are) reads the same every time.
TEST(AssetServing, ABlobInMemoryKeepsItsBytes) {
  std::string noise(5 * 4096, '\0');
  // A fixed seed gives the same noise on each run. The top byte of the state is used because the
  // low bits of such a generator repeat after short periods.
  std::uint32_t state = 12345;
  for (char& c : noise) {
    state = state * 1103515245u + 12345u;
    c = static_cast<char>(state >> 24);
  }
  HandMadeTable made({{"/noise.bin", {brotli(noise), static_cast<std::uint32_t>(noise.size())}}});
  ASSERT_FALSE(made.table.blob_in_image);
  // Ensures that the blob spans whole 4096-byte pages; give_back_pages leaves partly covered pages
  // alone, so a small blob would pass whatever the flag says.
  ASSERT_GT(made.blob.size(), 4 * 4096u);
  Assets assets(made.table, std::string(CONTENT_SECURITY_POLICY));
  EXPECT_EQ(assets.lookup("/noise.bin"), noise);
  // The second read is the one that matters: pages of ordinary memory dropped after the first
  // would read as zeros here.
  EXPECT_EQ(assets.lookup("/noise.bin"), noise);
}

TEST(AssetServing, UndecodableStreamsCountAsAbsent) {
  const std::string page = "<!doctype html><p>page</p>";
  const std::string script = "console.log(1);";
  // "/long.js" decodes to 15 bytes but records 14, so the decoder runs out of room and fails.
  // "/short.js" records 16, so decoding succeeds and only the comparison of sizes rejects it.
  HandMadeTable made({
      {"/bad.js", {"\x1b\x3f\xff\xff garbage", 15}},
      {"/index.html", {brotli(page), static_cast<std::uint32_t>(page.size())}},
      {"/long.js", {brotli(script), static_cast<std::uint32_t>(script.size() - 1)}},
      {"/short.js", {brotli(script), static_cast<std::uint32_t>(script.size() + 1)}},
  });
  Assets assets(made.table, std::string(CONTENT_SECURITY_POLICY));
  EXPECT_FALSE(assets.lookup("/bad.js").has_value());
  EXPECT_FALSE(assets.lookup("/long.js").has_value());
  EXPECT_FALSE(assets.lookup("/short.js").has_value());
  EXPECT_EQ(assets.lookup("/index.html"), page);
  // An undecodable file is treated like an unknown one, so serve moves on through its candidates
  // and answers with the page document and its policy.
  for (std::string_view url : {"larkspin://localhost/bad.js", "larkspin://localhost/short.js"}) {
    AssetResponse response = assets.serve(url);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.body, page);
    EXPECT_NE(header(response, "Content-Security-Policy"), nullptr);
  }
}

TEST(AssetServing, AnUndecodablePageDocumentAnswersAPlainErrorPage) {
  // The page document is the last candidate, so when it does not decode only the error page is
  // left.
  HandMadeTable damaged({{"/index.html", {"not a brotli stream at all", 100}}});
  Assets assets(damaged.table, std::string(CONTENT_SECURITY_POLICY));
  EXPECT_EQ(assets.serve("larkspin://localhost/").status, 500);

  // The stream itself is sound; the bounds check in lookup has to turn it away before the decoder
  // reads past the blob.
  HandMadeTable outside({{"/index.html", {brotli("x"), 1}}}, 1000);  // offset beyond the blob
  Assets outside_assets(outside.table, std::string(CONTENT_SECURITY_POLICY));
  EXPECT_FALSE(outside_assets.lookup("/index.html").has_value());
  EXPECT_EQ(outside_assets.serve("larkspin://localhost/index.html").status, 500);

  // With no entries the search ends at once, without reading the blob.
  AssetTable empty;
  Assets empty_assets(empty, std::string(CONTENT_SECURITY_POLICY));
  EXPECT_EQ(empty_assets.serve("larkspin://localhost/").status, 500);
}

TEST(ContentType, LeadingBytesThenExtension) {
  struct Case {
    std::string_view key;
    std::string_view bytes;
    std::string_view type;
  };
  // Leading bytes win over the extension, so a PNG named "/a.bin" is still image/png; only "svg"
  // skips that step. "<htmlish>" is no HTML because the character after "<html" must be white
  // space or ">". Without an extension the type is application/octet-stream, with an unknown one
  // text/html. Only the last segment counts, and only from its last dot: "/.well-known/assetlinks"
  // has no extension, and "/archive.tar.gz" has "gz".
  const Case cases[] = {
      {"/a.png", std::string_view("\x89PNG\r\n\x1a\n....", 12), "image/png"},
      {"/a.bin", std::string_view("\x89PNG\r\n\x1a\n....", 12), "image/png"},
      {"/f.woff2", "wOF2rest", "application/font-woff"},
      {"/f.woff2", "not a font", "text/html"},
      {"/index.html", "<!DOCTYPE html><html>", "text/html"},
      {"/page.txt", "  \n<html lang=en>", "text/html"},
      {"/page.txt", "<htmlish>", "text/plain"},
      {"/pic.svg", "<html>", "image/svg+xml"},
      {"/pic.svg", std::string_view("\x89PNG\r\n\x1a\n", 8), "image/svg+xml"},
      {"/a.js", "let a;", "text/javascript"},
      {"/a.css", "a{}", "text/css"},
      {"/a.ico", "", "image/vnd.microsoft.icon"},
      {"/a.json", "{}", "application/json"},
      {"/a.txt", "x", "text/plain"},
      {"/a.html", "plain words", "text/html"},
      {"/LICENSE", "text", "application/octet-stream"},
      {"/.hidden", "text", "application/octet-stream"},
      {"/.well-known/assetlinks", "[]", "application/octet-stream"},
      {"/.well-known/assetlinks.json", "[]", "application/json"},
      {"/site.webmanifest", "{}", "text/html"},
      {"/archive.tar.gz", "x", "text/html"},
  };
  for (const auto& c : cases) EXPECT_EQ(content_type_for(c.key, c.bytes), c.type) << c.key << " " << c.bytes;
}

}  // namespace
}  // namespace larkspin::package
