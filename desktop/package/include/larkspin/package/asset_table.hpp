// The form of an embedded asset table as the build step generates it: the Brotli streams of all files in
// one read-only blob, and a key-sorted index into it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace larkspin::package {

struct AssetEntry {
  std::string_view key;  // URL path, beginning with "/"
  std::uint32_t offset = 0;
  std::uint32_t stored_size = 0;   // bytes of the Brotli stream in the blob
  std::uint32_t decoded_size = 0;  // bytes of the file
};

// The hash sources of the inline scripts of one HTML document.
struct DocumentHashes {
  std::string_view key;
  std::span<const std::string_view> hashes;
};

struct AssetTable {
  std::span<const AssetEntry> entries;  // sorted by key, byte-wise
  std::span<const std::uint8_t> blob;
  // "'sha256-<base64>'" for every script (key ending in ".js"), from its uncompressed bytes.
  std::span<const std::string_view> script_hashes;
  std::span<const DocumentHashes> document_hashes;
  // The blob lies in the executable's read-only image, which nothing writes (an update puts a new file in
  // its place): its pages can be given back once a stream is decoded, and are read from the file again
  // when a stream is asked for once more.
  bool blob_in_image = false;
};

// The table made from the page build that this executable embeds.
const AssetTable& embedded_asset_table();

}  // namespace larkspin::package
