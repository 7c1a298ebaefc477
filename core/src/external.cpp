/*
 * Decides whether a URL belongs to the app: the exact blank page, or an address whose scheme and
 * whole authority match the app's after ASCII lower-casing.
 */
#include "larkspin/core/external.hpp"

#include <string>

#include "larkspin/core/unicode.hpp"

namespace larkspin::core {

bool is_in_app_url(std::string_view url) {
  if (url.empty()) return false;
  if (url == BLANK_PAGE_URL) return true;
  for (std::size_t pos = 0; pos < url.size();) {
    // Decoding whole characters finds multi-byte spaces such as U+3000; a byte-wise test would
    // miss them.
    DecodedChar c = decode_utf8(url, pos);
    if (is_white_space(c.value) || is_control_char(c.value)) return false;
    pos += c.length;
  }
  std::size_t separator = url.find("://");
  if (separator == std::string_view::npos) return false;
  std::string_view scheme = url.substr(0, separator);
  std::string_view rest = url.substr(separator + 3);
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.find('@') != std::string_view::npos) return false;
  return ascii_lowercase(scheme) == APP_SCHEME && ascii_lowercase(authority) == APP_HOST;
}

}  // namespace larkspin::core
