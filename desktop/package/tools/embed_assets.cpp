// Build step: turns a folder of web build output into the asset table compiled into the executable.
//
//   larkspin_embed_assets --dist DIR --blob FILE --index FILE.cpp --asm FILE.S --symbol NAME --function NAME
//                         [--quality 0..11]
//
// Every regular file under DIR becomes one Brotli stream in the blob, keyed by its URL path ("/" + the path
// relative to DIR). The index source holds the key-sorted entries, the SHA-256 hash source of every script
// (".js") and of every inline script of each HTML document; the assembler source pulls the blob in with
// .incbin, so the compiler never sees the bytes. Each stream is decoded again before it is written: a table
// that this tool produced always decodes.
#include <brotli/decode.h>
#include <brotli/encode.h>
#include <sodium.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Options {
  fs::path dist, blob, index, assembly;
  std::string symbol, function;
  int quality = 11;
};

struct Entry {
  std::string key;
  std::uint32_t offset = 0;
  std::uint32_t stored_size = 0;
  std::uint32_t decoded_size = 0;
};

[[noreturn]] void fail(const std::string& message) {
  std::cerr << "larkspin_embed_assets: " << message << "\n";
  std::exit(1);
}

std::string read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) fail("cannot read " + path.string());
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

void write_if_changed(const fs::path& path, const std::string& content) {
  std::error_code ec;
  if (fs::exists(path, ec)) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream old;
    old << in.rdbuf();
    if (old.str() == content) return;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  if (!out) fail("cannot write " + path.string());
}

std::string compress(const std::string& bytes, int quality) {
  std::size_t capacity = BrotliEncoderMaxCompressedSize(bytes.size());
  if (capacity == 0) capacity = bytes.size() + 1024;
  std::string out(capacity, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(quality, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, bytes.size(),
                             reinterpret_cast<const std::uint8_t*>(bytes.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data())))
    fail("brotli compression failed");
  out.resize(size);
  return out;
}

bool decodes_to(const std::string& stream, const std::string& expected) {
  std::string out(expected.size(), '\0');
  std::size_t size = out.size();
  auto result = BrotliDecoderDecompress(stream.size(), reinterpret_cast<const std::uint8_t*>(stream.data()),
                                        &size, reinterpret_cast<std::uint8_t*>(out.data()));
  return result == BROTLI_DECODER_RESULT_SUCCESS && size == expected.size() && out == expected;
}

// "'sha256-" + base64 (standard alphabet, padded) of the SHA-256 digest + "'".
std::string hash_source(std::string_view bytes) {
  unsigned char digest[crypto_hash_sha256_BYTES];
  crypto_hash_sha256(digest, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  char base64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
  sodium_bin2base64(base64, sizeof base64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
  return "'sha256-" + std::string(base64) + "'";
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

// The contents of the document's inline <script> elements (those without a src attribute).
std::vector<std::string_view> inline_scripts(std::string_view html) {
  std::vector<std::string_view> scripts;
  std::string folded = lower(html);
  std::size_t pos = 0;
  while ((pos = folded.find("<script", pos)) != std::string::npos) {
    std::size_t after_name = pos + 7;
    if (after_name < folded.size() && folded[after_name] != '>' && folded[after_name] != ' ' &&
        folded[after_name] != '\t' && folded[after_name] != '\n' && folded[after_name] != '\r' &&
        folded[after_name] != '/') {
      pos = after_name;
      continue;
    }
    std::size_t tag_end = folded.find('>', after_name);
    if (tag_end == std::string::npos) break;
    std::string_view attributes = std::string_view(folded).substr(after_name, tag_end - after_name);
    bool has_src = false;
    for (std::size_t at = attributes.find("src"); at != std::string_view::npos;
         at = attributes.find("src", at + 1)) {
      bool word_start = at == 0 || attributes[at - 1] == ' ' || attributes[at - 1] == '\t' ||
                        attributes[at - 1] == '\n' || attributes[at - 1] == '\r';
      std::size_t next = at + 3;
      while (next < attributes.size() && (attributes[next] == ' ' || attributes[next] == '\t')) ++next;
      bool word_end = next >= attributes.size() || attributes[next] == '=' || attributes[next] == ' ' ||
                      attributes[next] == '/';
      if (word_start && word_end) has_src = true;
    }
    std::size_t close = folded.find("</script", tag_end + 1);
    if (close == std::string::npos) break;
    if (!has_src) scripts.push_back(html.substr(tag_end + 1, close - tag_end - 1));
    pos = close + 8;
  }
  return scripts;
}

// A C++ string literal of the bytes: printable ASCII as it is, everything else as a three-digit octal escape.
std::string literal(std::string_view bytes) {
  std::string out = "std::string_view(\"";
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\' && c != '"' && c != '?') {
      out.push_back(static_cast<char>(c));
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\%03o", c);
      out += escape;
    }
  }
  out += "\", " + std::to_string(bytes.size()) + ")";
  return out;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

Options parse_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    std::string flag = argv[i];
    if (i + 1 >= argc) fail("missing value after " + flag);
    std::string value = argv[++i];
    if (flag == "--dist")
      options.dist = value;
    else if (flag == "--blob")
      options.blob = value;
    else if (flag == "--index")
      options.index = value;
    else if (flag == "--asm")
      options.assembly = value;
    else if (flag == "--symbol")
      options.symbol = value;
    else if (flag == "--function")
      options.function = value;
    else if (flag == "--quality")
      options.quality = std::stoi(value);
    else
      fail("unknown option " + flag);
  }
  if (options.dist.empty() || options.blob.empty() || options.index.empty() || options.assembly.empty() ||
      options.symbol.empty() || options.function.empty())
    fail("--dist, --blob, --index, --asm, --symbol and --function are required");
  if (options.quality < BROTLI_MIN_QUALITY || options.quality > BROTLI_MAX_QUALITY)
    fail("--quality out of range");
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  Options options = parse_options(argc, argv);
  if (sodium_init() < 0) fail("libsodium could not start");
  std::error_code ec;
  if (!fs::is_directory(options.dist, ec)) fail("not a directory: " + options.dist.string());

  std::map<std::string, fs::path> files;  // byte-wise key order
  for (auto it = fs::recursive_directory_iterator(options.dist); it != fs::recursive_directory_iterator();
       ++it) {
    if (!it->is_regular_file()) continue;
    std::string key = "/" + fs::relative(it->path(), options.dist).generic_string();
    files.emplace(std::move(key), it->path());
  }

  std::string blob;
  std::vector<Entry> entries;
  std::vector<std::string> script_hashes;
  std::vector<std::pair<std::string, std::vector<std::string>>> documents;
  for (const auto& [key, path] : files) {
    std::string bytes = read_file(path);
    std::string stream = compress(bytes, options.quality);
    if (!decodes_to(stream, bytes)) fail("the stream of " + key + " does not decode back");
    if (blob.size() + stream.size() > UINT32_MAX || bytes.size() > UINT32_MAX)
      fail("the assets are too large");
    entries.push_back(Entry{key, static_cast<std::uint32_t>(blob.size()),
                            static_cast<std::uint32_t>(stream.size()),
                            static_cast<std::uint32_t>(bytes.size())});
    blob += stream;
    if (ends_with(key, ".js")) script_hashes.push_back(hash_source(bytes));
    if (ends_with(key, ".html")) {
      std::vector<std::string> hashes;
      for (std::string_view script : inline_scripts(bytes)) hashes.push_back(hash_source(script));
      documents.emplace_back(key, std::move(hashes));
    }
  }

  std::ostringstream index;
  index << "// Generated by larkspin_embed_assets from the page build; do not edit.\n"
        << "#include <cstdint>\n#include <span>\n#include <string_view>\n\n"
        << "#include \"larkspin/package/asset_table.hpp\"\n\n"
        << "extern \"C\" const std::uint8_t " << options.symbol << "_blob[];\n\n"
        << "namespace larkspin::package {\n\nnamespace {\n\n";
  if (!entries.empty()) {
    index << "constexpr AssetEntry ENTRIES[] = {\n";
    for (const Entry& e : entries)
      index << "    {" << literal(e.key) << ", " << e.offset << "u, " << e.stored_size << "u, "
            << e.decoded_size << "u},\n";
    index << "};\n\n";
  }
  if (!script_hashes.empty()) {
    index << "constexpr std::string_view SCRIPT_HASHES[] = {\n";
    for (const auto& hash : script_hashes) index << "    " << literal(hash) << ",\n";
    index << "};\n\n";
  }
  for (std::size_t i = 0; i < documents.size(); ++i) {
    if (documents[i].second.empty()) continue;
    index << "constexpr std::string_view DOCUMENT_HASHES_" << i << "[] = {\n";
    for (const auto& hash : documents[i].second) index << "    " << literal(hash) << ",\n";
    index << "};\n\n";
  }
  if (!documents.empty()) {
    index << "constexpr DocumentHashes DOCUMENTS[] = {\n";
    for (std::size_t i = 0; i < documents.size(); ++i) {
      index << "    {" << literal(documents[i].first) << ", ";
      if (documents[i].second.empty())
        index << "{}";
      else
        index << "DOCUMENT_HASHES_" << i;
      index << "},\n";
    }
    index << "};\n\n";
  }
  index << "}  // namespace\n\n"
        << "const AssetTable& " << options.function << "() {\n"
        << "  static const AssetTable table{\n"
        << "      " << (entries.empty() ? "{}" : "ENTRIES") << ",\n"
        << "      std::span<const std::uint8_t>(" << options.symbol << "_blob, " << blob.size() << "u),\n"
        << "      " << (script_hashes.empty() ? "{}" : "SCRIPT_HASHES") << ",\n"
        << "      " << (documents.empty() ? "{}" : "DOCUMENTS") << ",\n"
        << "      true,\n"
        << "  };\n  return table;\n}\n\n}  // namespace larkspin::package\n";

  std::string blob_path = fs::absolute(options.blob).string();
  std::string quoted;
  for (char c : blob_path) {
    if (c == '\\' || c == '"') quoted.push_back('\\');
    quoted.push_back(c);
  }
  std::ostringstream assembly;
  assembly << "/* Generated by larkspin_embed_assets; do not edit. */\n"
           << "  .section .rodata." << options.symbol << ",\"a\",@progbits\n"
           << "  .globl " << options.symbol << "_blob\n"
           << "  .type " << options.symbol << "_blob, @object\n"
           << "  .balign 16\n"
           << options.symbol << "_blob:\n"
           << "  .incbin \"" << quoted << "\"\n"
           << "  .byte 0\n"
           << "  .size " << options.symbol << "_blob, .-" << options.symbol << "_blob\n"
           << "  .section .note.GNU-stack,\"\",@progbits\n";

  write_if_changed(options.blob, blob);
  write_if_changed(options.index, index.str());
  write_if_changed(options.assembly, assembly.str());
  std::cout << "embedded " << entries.size() << " files (" << blob.size() << " bytes stored), "
            << script_hashes.size() << " script hashes\n";
  return 0;
}
