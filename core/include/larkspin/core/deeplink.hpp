// Links of the application's own URL scheme: conversation, invite and sign-in
// links.
//
// Every link text from outside is parsed into a DeepLink (or rejected with a
// DeepLinkError) before anything else looks at it. The page is sent the
// canonical text; logs only ever get the redacted text, which hides the invite
// token and the sign-in proof. Positions and lengths are in bytes.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "larkspin/core/result.hpp"

namespace larkspin::core {

// The scheme word, always written in lower case.
inline constexpr std::string_view DEEP_LINK_SCHEME = "tidewren";

// Longest link text accepted, in bytes.
inline constexpr std::size_t MAX_DEEP_LINK_BYTES = 512;

// A parsed link: a value type, copied and compared like any other. Two links are
// equal when they are the same variant with byte-equal fields (an absent
// message_id equals only an absent one). Links are meant to come from
// parse_deep_link, which guarantees the field rules noted below.
struct DeepLink {
  struct Conversation {
    std::string workspace_id;               // 1 to 64 id characters
    std::string conversation_id;            // 1 to 64 id characters
    std::optional<std::string> message_id;  // absent, or 1 to 64 id characters
    friend bool operator==(const Conversation&, const Conversation&) = default;
  };
  struct Invite {
    std::string token;  // 16 to 128 id characters; a secret
    friend bool operator==(const Invite&, const Invite&) = default;
  };
  struct Login {
    std::string user_code;  // 4 to 32 id characters
    std::string proof;      // 32 to 128 id characters; a secret
    friend bool operator==(const Login&, const Login&) = default;
  };

  std::variant<Conversation, Invite, Login> value;

  friend bool operator==(const DeepLink&, const DeepLink&) = default;
};

// Why a link text was rejected; when a text breaks several rules the first rule
// checked decides, in this order.
enum class DeepLinkError {
  Empty,      // the empty text
  TooLong,    // more than MAX_DEEP_LINK_BYTES bytes
  BadBytes,   // a byte outside 0x21..0x7E (space, controls, DEL, non-ASCII)
  BadScheme,  // the first "://" is not at byte 8 after the scheme word
  BadChars,   // after "://", a byte other than an id character or "/"
  BadShape,   // an empty segment, or the wrong number of segments for the form
  BadHost,    // the first segment is none of "c", "invite", "login"
  BadToken,   // an invite token or sign-in proof of the wrong length
  BadId,      // a conversation id or sign-in user code of the wrong length
};

// The printed form: exactly the variant name ("BadShape").
std::string_view deep_link_error_name(DeepLinkError error);

// An id character: an ASCII letter, an ASCII digit, "_" or "-".
bool is_link_id_char(char c);

// Parses one link text (any bytes). The scheme word is matched ignoring ASCII
// case, the form keywords "c", "invite" and "login" case-sensitively; one
// trailing "/" is ignored.
Result<DeepLink, DeepLinkError> parse_deep_link(std::string_view text);

// The form the page is sent and compares: lower-case scheme, no trailing "/".
// Parsing it gives a link equal to `link`.
std::string canonical_link_text(const DeepLink& link);

// The only form that may be written to logs: conversation links in full, the
// invite token and the sign-in proof replaced by "<redacted>".
std::string redacted_link_text(const DeepLink& link);

// True when every segment is 1 to 64 id characters (true for no segments).
bool valid_link_ids(std::span<const std::string_view> segments);

}  // namespace larkspin::core
