/*
 * Turns the update server's response body into a Manifest, or into a one-line reason for refusing
 * it. parse_manifest parses without exceptions, copies members through a field table and
 * read_member, then checks the forms of the address and the date. The first failing check ends the
 * parse, so a caller gets either a Manifest that passed them all or an error. The version is
 * merely required to be non-empty here, and the signature is not decoded.
 */
#include "update/manifest.hpp"

#include <nlohmann/json.hpp>
#include <optional>

#include "update/http.hpp"

namespace larkspin::desktop::update {

namespace {

using nlohmann::json;

// Reads a string member into `out`; required ones must be present and non-empty. Nothing, or the reason.
std::optional<std::string> read_member(const json& object, const char* name, bool required,
                                       std::string& out) {
  auto found = object.find(name);
  // JSON null counts as absent, so an optional member may be written as null.
  if (found == object.end() || found->is_null()) {
    if (required) return "the manifest has no \"" + std::string(name) + "\"";
    out.clear();
    return std::nullopt;
  }
  if (!found->is_string()) return "the manifest's \"" + std::string(name) + "\" is not a string";
  out = found->get<std::string>();
  if (required && out.empty()) return "the manifest's \"" + std::string(name) + "\" is empty";
  return std::nullopt;
}

// RFC 3339 date-time: YYYY-MM-DDTHH:MM:SS[.fraction](Z|+HH:MM|-HH:MM); only the shape is checked.
bool is_rfc3339(std::string_view text) {
  auto digits = [&](std::size_t at, std::size_t count) {
    if (at + count > text.size()) return false;
    for (std::size_t i = at; i < at + count; ++i) {
      if (text[i] < '0' || text[i] > '9') return false;
    }
    return true;
  };
  // The size test must come before the first text[...] access. 20 is the shortest accepted length:
  // 19 characters up to the seconds plus "Z".
  if (!digits(0, 4) || text.size() < 20 || text[4] != '-' || !digits(5, 2) || text[7] != '-' ||
      !digits(8, 2) || (text[10] != 'T' && text[10] != 't') || !digits(11, 2) || text[13] != ':' ||
      !digits(14, 2) || text[16] != ':' || !digits(17, 2)) {
    return false;
  }
  std::size_t at = 19;
  if (at < text.size() && text[at] == '.') {
    ++at;
    std::size_t start = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') ++at;
    // A dot needs at least one digit after it. In "2024-05-01T10:00:00.25Z" the scan goes from 20
    // to 22, where the "Z" ends the text.
    if (at == start) return false;
  }
  if (at < text.size() && (text[at] == 'Z' || text[at] == 'z')) return at + 1 == text.size();
  // An offset such as "+02:00" takes exactly six characters, so the length test rejects trailing
  // text and keeps text[at + 3] in range.
  return at + 6 == text.size() && (text[at] == '+' || text[at] == '-') && digits(at + 1, 2) &&
         text[at + 3] == ':' && digits(at + 4, 2);
}

}  // namespace

core::Result<Manifest, std::string> parse_manifest(std::string_view text) {
  json document = json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (document.is_discarded()) return core::fail(std::string("the manifest is not JSON"));
  if (!document.is_object()) return core::fail(std::string("the manifest is not a JSON object"));

  Manifest manifest;
  struct Field {
    const char* name;
    std::string* out;
    bool required;
  };
  // The table points into the local manifest, so read_member fills it in place. Table order
  // decides which error is reported when several members are wrong.
  const Field fields[] = {
      {"version", &manifest.version, true},     {"url", &manifest.url, true},
      {"signature", &manifest.signature, true}, {"notes", &manifest.notes, false},
      {"pub_date", &manifest.pub_date, false},
  };
  for (const Field& field : fields) {
    if (auto wrong = read_member(document, field.name, field.required, *field.out)) return core::fail(*wrong);
  }
  if (!is_update_address(manifest.url))
    return core::fail(std::string("the manifest's \"url\" is not an https address"));
  if (!manifest.pub_date.empty() && !is_rfc3339(manifest.pub_date)) {
    return core::fail(std::string("the manifest's \"pub_date\" is not an RFC 3339 date-time"));
  }
  return manifest;
}

}  // namespace larkspin::desktop::update
