/*
 * Parses deep links into typed values and turns those values back into text. parse_deep_link
 * narrows the input step by step: length, printable ASCII, scheme, path characters, segments, then
 * the shape chosen by the first segment. It works on views into the input, while the link it
 * returns owns copies. canonical_link_text writes a link in one fixed spelling, and
 * redacted_link_text does the same with the invite token and the login proof masked.
 */
#include "larkspin/core/deeplink.hpp"

#include <vector>

#include "larkspin/core/unicode.hpp"

namespace larkspin::core {

namespace {

constexpr std::string_view kSchemeSeparator = "://";
constexpr std::string_view kRedacted = "<redacted>";

bool is_id_text(std::string_view text, std::size_t min_length, std::size_t max_length) {
  if (text.size() < min_length || text.size() > max_length) return false;
  for (char c : text) {
    if (!is_link_id_char(c)) return false;
  }
  return true;
}

// Keeps empty segments: "a//b" gives three, and an empty path gives one empty segment. The result
// thus holds at least one entry, which parse_deep_link needs for front().
std::vector<std::string_view> split_path(std::string_view path) {
  std::vector<std::string_view> segments;
  while (true) {
    const std::size_t slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) return segments;
    path.remove_prefix(slash + 1);
  }
}

std::string scheme_prefix() { return std::string(DEEP_LINK_SCHEME) + std::string(kSchemeSeparator); }

}  // namespace

std::string_view deep_link_error_name(DeepLinkError error) {
  switch (error) {
    case DeepLinkError::Empty:
      return "Empty";
    case DeepLinkError::TooLong:
      return "TooLong";
    case DeepLinkError::BadBytes:
      return "BadBytes";
    case DeepLinkError::BadScheme:
      return "BadScheme";
    case DeepLinkError::BadChars:
      return "BadChars";
    case DeepLinkError::BadShape:
      return "BadShape";
    case DeepLinkError::BadHost:
      return "BadHost";
    case DeepLinkError::BadToken:
      return "BadToken";
    case DeepLinkError::BadId:
      return "BadId";
  }
  return "Unknown";
}

bool is_link_id_char(char c) { return is_ascii_alnum(c) || c == '_' || c == '-'; }

Result<DeepLink, DeepLinkError> parse_deep_link(std::string_view text) {
  if (text.empty()) return fail(DeepLinkError::Empty);
  if (text.size() > MAX_DEEP_LINK_BYTES) return fail(DeepLinkError::TooLong);
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    // The range runs from "!" to "~", so spaces, control bytes and non-ASCII bytes are refused.
    // The unsigned cast keeps bytes from 0x80 up from comparing as negative numbers where char is
    // signed.
    if (byte < 0x21 || byte > 0x7E) return fail(DeepLinkError::BadBytes);
  }

  const std::size_t separator = text.find(kSchemeSeparator);
  if (separator != DEEP_LINK_SCHEME.size() ||
      !equals_ignoring_ascii_case(text.substr(0, separator), DEEP_LINK_SCHEME)) {
    return fail(DeepLinkError::BadScheme);
  }

  std::string_view path = text.substr(separator + kSchemeSeparator.size());
  for (char c : path) {
    // "%", "?", "#", "." and ":" are all refused, so later steps need no decoding and a link can
    // carry no query, port or dot segments.
    if (c != '/' && !is_link_id_char(c)) return fail(DeepLinkError::BadChars);
  }
  // One closing slash is forgiven: "c/w/x/" parses like "c/w/x", but "c/w/x//" leaves an empty
  // segment and gives BadShape.
  if (!path.empty() && path.back() == '/') path.remove_suffix(1);

  const std::vector<std::string_view> segments = split_path(path);
  for (std::string_view segment : segments) {
    if (segment.empty()) return fail(DeepLinkError::BadShape);
  }

  const std::string_view form = segments.front();
  if (form == "c") {
    if (segments.size() != 3 && segments.size() != 4) return fail(DeepLinkError::BadShape);
    // subspan(1) drops the form name, leaving two or three ids of 1 to 64 characters to check.
    if (!valid_link_ids(std::span(segments).subspan(1))) return fail(DeepLinkError::BadId);
    DeepLink::Conversation link{std::string(segments[1]), std::string(segments[2]), std::nullopt};
    if (segments.size() == 4) link.message_id = std::string(segments[3]);
    return DeepLink{std::move(link)};
  }
  if (form == "invite") {
    if (segments.size() != 2) return fail(DeepLinkError::BadShape);
    if (!is_id_text(segments[1], 16, 128)) return fail(DeepLinkError::BadToken);
    return DeepLink{DeepLink::Invite{std::string(segments[1])}};
  }
  if (form == "login") {
    if (segments.size() != 3) return fail(DeepLinkError::BadShape);
    if (!is_id_text(segments[1], 4, 32)) return fail(DeepLinkError::BadId);
    if (!is_id_text(segments[2], 32, 128)) return fail(DeepLinkError::BadToken);
    return DeepLink{DeepLink::Login{std::string(segments[1]), std::string(segments[2])}};
  }
  // Forms are compared exactly, so "Invite" ends here even though the scheme ignores case.
  return fail(DeepLinkError::BadHost);
}

std::string canonical_link_text(const DeepLink& link) {
  std::string text = scheme_prefix();
  if (const auto* conversation = std::get_if<DeepLink::Conversation>(&link.value)) {
    text += "c/";
    text += conversation->workspace_id;
    text += '/';
    text += conversation->conversation_id;
    if (conversation->message_id) {
      text += '/';
      text += *conversation->message_id;
    }
  } else if (const auto* invite = std::get_if<DeepLink::Invite>(&link.value)) {
    text += "invite/";
    text += invite->token;
  } else if (const auto* login = std::get_if<DeepLink::Login>(&link.value)) {
    text += "login/";
    text += login->user_code;
    text += '/';
    text += login->proof;
  }
  return text;
}

// The user code of a login link stays readable. A new link form that carries a secret needs its
// own branch here, since a form not listed falls through to the full text.
std::string redacted_link_text(const DeepLink& link) {
  if (std::holds_alternative<DeepLink::Invite>(link.value)) {
    return scheme_prefix() + "invite/" + std::string(kRedacted);
  }
  if (const auto* login = std::get_if<DeepLink::Login>(&link.value)) {
    return scheme_prefix() + "login/" + login->user_code + "/" + std::string(kRedacted);
  }
  return canonical_link_text(link);
}

bool valid_link_ids(std::span<const std::string_view> segments) {
  for (std::string_view segment : segments) {
    if (!is_id_text(segment, 1, 64)) return false;
  }
  return true;
}

}  // namespace larkspin::core
