#include "larkspin/package/assets.hpp"

#include <brotli/decode.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "larkspin/core/external.hpp"
#include "larkspin/core/unicode.hpp"
#include "larkspin/package/csp.hpp"
#include "log/log.hpp"

namespace larkspin::package {

namespace {

constexpr std::string_view INDEX_KEY = "/index.html";

// Gives back the pages of a blob in the executable's image once a stream of it is decoded: the page is
// served once per load, and the compressed copy would otherwise stay in the process for as long as it
// runs. The whole blob, not only the stream: reading one maps the file's pages around it as well. The pages
// stay in the system's file cache; a later read maps them again. Pages shared with a neighbour are kept.
void give_back_pages(const std::uint8_t* data, std::size_t size) {
  static const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  std::uintptr_t begin = (reinterpret_cast<std::uintptr_t>(data) + page - 1) & ~(page - 1);
  std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(data) + size) & ~(page - 1);
  if (end > begin) (void)madvise(reinterpret_cast<void*>(begin), end - begin, MADV_DONTNEED);
}

bool starts_with(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

// The bytes after "<scheme>://<host>" when the URL is on the application's own origin (its authority is
// exactly the host, compared ignoring ASCII case); the empty text for any other origin.
std::string_view path_on_own_origin(std::string_view url) {
  std::size_t scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  if (!core::equals_ignoring_ascii_case(url.substr(0, scheme_end), core::APP_SCHEME)) return {};
  std::string_view rest = url.substr(scheme_end + 3);
  std::size_t authority_end = rest.find('/');
  std::string_view authority = rest.substr(0, authority_end);
  if (!core::equals_ignoring_ascii_case(authority, core::APP_HOST)) return {};
  return authority_end == std::string_view::npos ? std::string_view{} : rest.substr(authority_end);
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%" and two hexadecimal digits become their byte; any other "%" stays as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

std::string_view last_segment(std::string_view key) {
  std::size_t slash = key.rfind('/');
  return slash == std::string_view::npos ? key : key.substr(slash + 1);
}

// The extension of the key's last segment; empty when it has none (a leading dot alone starts no extension).
std::string_view extension_of(std::string_view key) {
  std::string_view name = last_segment(key);
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return {};
  return name.substr(dot + 1);
}

std::string_view sniff_content_type(std::string_view bytes) {
  auto has_magic = [&](std::string_view magic) { return starts_with(bytes, magic); };
  if (has_magic(std::string_view("\x89PNG\r\n\x1a\n", 8))) return "image/png";
  if (has_magic("\xFF\xD8\xFF")) return "image/jpeg";
  if (has_magic("GIF87a") || has_magic("GIF89a")) return "image/gif";
  if (bytes.size() >= 12 && has_magic("RIFF") && bytes.substr(8, 4) == "WEBP") return "image/webp";
  if (has_magic("wOFF") || has_magic("wOF2")) return "application/font-woff";
  // An HTML document: optional white space, then a doctype or an html element.
  std::size_t pos = 0;
  if (starts_with(bytes, "\xEF\xBB\xBF")) pos = 3;
  while (pos < bytes.size() && (bytes[pos] == ' ' || bytes[pos] == '\t' || bytes[pos] == '\n' ||
                                bytes[pos] == '\r' || bytes[pos] == '\f'))
    ++pos;
  std::string_view rest = bytes.substr(pos);
  for (std::string_view start : {std::string_view("<!doctype html"), std::string_view("<html")}) {
    if (rest.size() >= start.size() &&
        core::equals_ignoring_ascii_case(rest.substr(0, start.size()), start)) {
      if (rest.size() == start.size()) return "text/html";
      char next = rest[start.size()];
      if (next == ' ' || next == '>' || next == '\t' || next == '\n' || next == '\r') return "text/html";
    }
  }
  return {};
}

AssetResponse error_page() {
  AssetResponse response;
  response.status = 500;
  response.content_type = "text/plain; charset=utf-8";
  response.body = "Tidewren could not load its page. Please reinstall the application.\n";
  return response;
}

}  // namespace

std::string content_type_for(std::string_view key, std::string_view bytes) {
  std::string_view extension = extension_of(key);
  if (extension != "svg") {
    std::string_view sniffed = sniff_content_type(bytes);
    if (!sniffed.empty()) return std::string(sniffed);
  }
  if (extension.empty()) return "application/octet-stream";
  static constexpr std::pair<std::string_view, std::string_view> BY_EXTENSION[] = {
      {"js", "text/javascript"},    {"css", "text/css"},
      {"svg", "image/svg+xml"},     {"ico", "image/vnd.microsoft.icon"},
      {"json", "application/json"}, {"txt", "text/plain"},
      {"html", "text/html"},
  };
  for (const auto& [known, type] : BY_EXTENSION) {
    if (extension == known) return std::string(type);
  }
  return "text/html";
}

Assets::Assets(const AssetTable& table, std::string policy) : m_table(&table), m_policy(std::move(policy)) {}

std::optional<std::string> Assets::lookup(std::string_view key) const {
  const auto& entries = m_table->entries;
  auto it = std::lower_bound(entries.begin(), entries.end(), key,
                             [](const AssetEntry& entry, std::string_view k) { return entry.key < k; });
  if (it == entries.end() || it->key != key) return std::nullopt;
  if (static_cast<std::size_t>(it->offset) + it->stored_size > m_table->blob.size()) return std::nullopt;

  std::string decoded(it->decoded_size, '\0');
  std::size_t decoded_size = decoded.size();
  // A buffer of exactly the recorded size: a stream that decodes to more (or fails) counts as absent.
  BrotliDecoderResult result =
      BrotliDecoderDecompress(it->stored_size, m_table->blob.data() + it->offset, &decoded_size,
                              reinterpret_cast<std::uint8_t*>(decoded.data()));
  if (m_table->blob_in_image) give_back_pages(m_table->blob.data(), m_table->blob.size());
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_size != it->decoded_size) return std::nullopt;
  return decoded;
}

std::vector<std::string_view> Assets::script_hashes_for(std::string_view key) const {
  std::vector<std::string_view> hashes(m_table->script_hashes.begin(), m_table->script_hashes.end());
  for (const auto& document : m_table->document_hashes) {
    if (document.key == key) hashes.insert(hashes.end(), document.hashes.begin(), document.hashes.end());
  }
  return hashes;
}

AssetResponse Assets::serve(std::string_view url) const {
  std::string_view raw = url.substr(0, url.find_first_of("?#"));
  std::string path = percent_decode(path_on_own_origin(raw));
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty()) {
    path = "index.html";
  } else if (path.front() == '/') {
    path.erase(0, 1);
  }

  const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html",
                                    std::string(INDEX_KEY)};
  for (const std::string& key : candidates) {
    std::optional<std::string> bytes = lookup(key);
    if (!bytes) continue;
    AssetResponse response;
    response.status = 200;
    response.content_type = content_type_for(key, *bytes);
    if (ends_with(key, ".html")) {
      auto hashes = script_hashes_for(key);
      response.headers.emplace_back("Content-Security-Policy", policy_with_script_hashes(m_policy, hashes));
    }
    response.body = std::move(*bytes);
    return response;
  }
  desktop::log_line("embedded page could not be served: the page document is missing or damaged");
  return error_page();
}

}  // namespace larkspin::package
