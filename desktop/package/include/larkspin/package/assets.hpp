// The embedded web assets and the serving side of the application's URL scheme.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "larkspin/package/asset_table.hpp"

namespace larkspin::package {

struct AssetResponse {
  int status = 200;
  std::string content_type;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
};

// The content type of a served file: taken from its leading bytes where they show a known binary kind or an
// HTML document (never for ".svg"), else from the extension of the key's last path segment ("text/html" for
// an extension not listed, "application/octet-stream" for none).
std::string content_type_for(std::string_view key, std::string_view bytes);

class Assets {
 public:
  // `policy` is the configured content-security policy, sent with script hashes on HTML documents.
  Assets(const AssetTable& table, std::string policy);

  // The decoded bytes of the file under `key`, decoded afresh on every call; nothing when the key is absent
  // or its stream does not decode to exactly its recorded size.
  std::optional<std::string> lookup(std::string_view key) const;

  // The table's script hashes followed by the inline hashes of the document `key`.
  std::vector<std::string_view> script_hashes_for(std::string_view key) const;

  // Answers one request URL of the application's own origin. The URL is cut at its first "?" or "#"; the
  // path after the origin (empty for any other origin) is percent-decoded, loses one trailing "/", becomes
  // "index.html" when empty and loses one leading "/" otherwise. The first present of "/" + path,
  // "/" + path + ".html", "/" + path + "/index.html" and "/index.html" is served with status 200, an HTML
  // document with its Content-Security-Policy header. When even "/index.html" is missing or does not
  // decode, a plain error page with status 500.
  AssetResponse serve(std::string_view url) const;

  std::size_t size() const { return m_table->entries.size(); }
  const AssetTable& table() const { return *m_table; }
  const std::string& policy() const { return m_policy; }

 private:
  const AssetTable* m_table;
  std::string m_policy;
};

}  // namespace larkspin::package
