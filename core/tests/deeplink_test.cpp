/*
 * Checks the deep link parser together with its canonical text, redacted text, equality, id rules
 * and error names. Table tests draw on a JSON fixture: load_cases turns its entries into LinkCase
 * rows, cases() keeps them for the whole run, and the table tests walk the same rows. The
 * remaining tests build their inputs in code, mostly sweeping byte values or pinning constants. A
 * malformed fixture throws while loading, so a typo in it fails the table tests instead of quietly
 * dropping a case.
 */
#include "larkspin/core/deeplink.hpp"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::core {

// GoogleTest finds PrintTo by argument-dependent lookup, so these overloads sit outside the
// unnamed namespace below, where that lookup would miss them.
void PrintTo(DeepLinkError error, std::ostream* os) { *os << deep_link_error_name(error); }
// Links print redacted, like everywhere else.
inline void PrintTo(const DeepLink& link, std::ostream* os) { *os << redacted_link_text(link); }

namespace {

using nlohmann::json;

// The shared case table: protocol/fixtures/deep-links.json. Its format is
// documented with the TypeScript type DeepLinkCaseFile in
// protocol/src/deep-link-cases.ts; this reader rejects anything outside it.

std::string hex_bytes(const std::string& hex) {
  // Two digits make one byte, so "c3a9" gives the two bytes 0xC3 0xA9. An even length guarantees
  // that substr below yields a full pair.
  if (hex.size() % 2 != 0) throw std::runtime_error("odd number of hex digits: " + hex);
  std::string bytes;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const std::string pair = hex.substr(i, 2);
    // std::stoi alone is too lenient: it would read "+f" as 15 and "4g" as 4, so both characters
    // are checked first.
    if (pair.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
      throw std::runtime_error("not hex: " + hex);
    }
    bytes += static_cast<char>(std::stoi(pair, nullptr, 16));
  }
  return bytes;
}

// Rejects extra keys only. A missing key surfaces later, when at() throws on it.
void require_keys(const json& object, const std::set<std::string>& allowed) {
  if (!object.is_object()) throw std::runtime_error("expected an object: " + object.dump());
  for (const auto& [key, value] : object.items()) {
    if (!allowed.contains(key))
      throw std::runtime_error("unexpected key \"" + key + "\" in " + object.dump());
  }
}

// Expands a CaseText; hex parts only where `allow_hex` (inputs).
std::string case_text(const json& text, bool allow_hex) {
  // A plain string is taken as it stands. The object form joins its parts in order:
  // {"text":"ab","repeat":3} followed by {"hex":"00"} gives "ababab" and a NUL byte.
  if (text.is_string()) return text.get<std::string>();
  require_keys(text, {"parts"});
  std::string out;
  for (const json& part : text.at("parts")) {
    require_keys(part, {"text", "hex", "repeat"});
    std::string piece;
    // The two flags are equal when both keys are present or both are absent; either way the part
    // is ambiguous.
    if (part.contains("text") == part.contains("hex")) throw std::runtime_error("part needs text or hex");
    if (part.contains("text")) {
      piece = part.at("text").get<std::string>();
    } else {
      // Hex lets an input hold bytes that are not valid UTF-8, which a JSON string cannot carry.
      // Expected values have no need of that.
      if (!allow_hex) throw std::runtime_error("hex is only for inputs");
      piece = hex_bytes(part.at("hex").get<std::string>());
    }
    // Without "repeat" the piece is added once; 0 is allowed and adds nothing.
    const int repeat = part.value("repeat", 1);
    if (repeat < 0) throw std::runtime_error("negative repeat");
    for (int i = 0; i < repeat; ++i) out += piece;
  }
  return out;
}

// The kind is read first because it decides which keys are allowed, so a "token" inside a
// conversation link is an error.
DeepLink expected_link(const json& link) {
  const std::string kind = link.at("kind").get<std::string>();
  if (kind == "conversation") {
    require_keys(link, {"kind", "workspaceId", "conversationId", "messageId"});
    DeepLink::Conversation conversation{case_text(link.at("workspaceId"), false),
                                        case_text(link.at("conversationId"), false), std::nullopt};
    // The key has to be present even for a link without a message: null stands for that, while a
    // missing key makes at() throw.
    if (!link.at("messageId").is_null()) conversation.message_id = case_text(link.at("messageId"), false);
    return DeepLink{conversation};
  }
  if (kind == "invite") {
    require_keys(link, {"kind", "token"});
    return DeepLink{DeepLink::Invite{case_text(link.at("token"), false)}};
  }
  if (kind == "login") {
    require_keys(link, {"kind", "userCode", "proof"});
    return DeepLink{
        DeepLink::Login{case_text(link.at("userCode"), false), case_text(link.at("proof"), false)}};
  }
  throw std::runtime_error("unknown kind " + kind);
}

// Inverts deep_link_error_name by trying the values from 0 up to BadId. This relies on the
// enumerators being contiguous and BadId being last; an enumerator added after it would not be
// found until the bound is moved.
DeepLinkError error_named(const std::string& name) {
  for (int i = 0; i <= static_cast<int>(DeepLinkError::BadId); ++i) {
    const auto error = static_cast<DeepLinkError>(i);
    if (deep_link_error_name(error) == name) return error;
  }
  throw std::runtime_error("unknown error name " + name);
}

// One fixture row. Whether link is set tells accepted from rejected: canonical and redacted stay
// empty for a rejected row, and error keeps its default, without meaning, for an accepted one.
struct LinkCase {
  std::string name;
  std::string input;
  std::optional<DeepLink> link;  // set for accepted cases
  std::string canonical;
  std::string redacted;
  DeepLinkError error = DeepLinkError::Empty;  // for rejected cases
};

std::vector<LinkCase> load_cases() {
  const std::string path = std::string(LARKSPIN_PROTOCOL_FIXTURES) + "/deep-links.json";
  std::ifstream file(path);
  if (!file) throw std::runtime_error("cannot open " + path);
  const json document = json::parse(file);
  require_keys(document, {"description", "cases"});
  std::vector<LinkCase> cases;
  std::set<std::string> names;
  for (const json& entry : document.at("cases")) {
    LinkCase c;
    c.name = entry.at("name").get<std::string>();
    // The name is what SCOPED_TRACE prints on failure, so two rows sharing one could not be told
    // apart.
    if (!names.insert(c.name).second) throw std::runtime_error("duplicate case name " + c.name);
    c.input = case_text(entry.at("input"), true);
    // The presence of "error" selects the rejected form, and the key check then refuses a mixture:
    // an entry with both "error" and "link" throws.
    if (entry.contains("error")) {
      require_keys(entry, {"name", "input", "error"});
      c.error = error_named(entry.at("error").get<std::string>());
    } else {
      require_keys(entry, {"name", "input", "link", "canonical", "redacted"});
      c.link = expected_link(entry.at("link"));
      c.canonical = case_text(entry.at("canonical"), false);
      c.redacted = case_text(entry.at("redacted"), false);
    }
    cases.push_back(std::move(c));
  }
  return cases;
}

// The function-local static loads the file on the first call and lives until the program ends, so
// the reference stays valid. If loading throws, the static stays uninitialised and the next caller
// tries again, so the table tests each report the problem.
const std::vector<LinkCase>& cases() {
  static const std::vector<LinkCase> loaded = load_cases();
  return loaded;
}

// Guards the fixture, not the parser: the sets drop repeats, so losing the last BadHost row would
// leave 8 errors and fail here. A new link kind or error needs a fixture row and a higher count.
TEST(DeepLinkTable, CoversEveryOutcome) {
  std::set<DeepLinkError> errors;
  std::set<std::size_t> kinds;
  for (const LinkCase& c : cases()) {
    if (c.link) {
      kinds.insert(c.link->value.index());
    } else {
      errors.insert(c.error);
    }
  }
  EXPECT_EQ(kinds.size(), 3u);
  EXPECT_EQ(errors.size(), 9u);
}

// Each row is checked in one direction only: a rejected row for its error, an accepted row for its
// link and both texts.
TEST(DeepLinkTable, EachCaseParsesAsListed) {
  for (const LinkCase& c : cases()) {
    SCOPED_TRACE(c.name);
    const auto result = parse_deep_link(c.input);
    if (!c.link) {
      // ASSERT leaves the test here, so error() is not asked of a successful result. The streamed
      // value() is evaluated only when the assertion fails, which is when a value exists. The
      // ASSERT_TRUE below mirrors this.
      ASSERT_FALSE(result.ok()) << canonical_link_text(result.value());
      EXPECT_EQ(result.error(), c.error);
      continue;
    }
    ASSERT_TRUE(result.ok()) << deep_link_error_name(result.error());
    EXPECT_EQ(result.value(), *c.link);
    EXPECT_EQ(canonical_link_text(result.value()), c.canonical);
    EXPECT_EQ(redacted_link_text(result.value()), c.redacted);
  }
}

TEST(DeepLinkTable, CanonicalTextParsesToAnEqualLink) {
  for (const LinkCase& c : cases()) {
    if (!c.link) continue;
    SCOPED_TRACE(c.name);
    // Starts from the fixture's expected link, not from a parse of the input, so writing and
    // rereading the canonical form is checked independently of how the input was spelled.
    const std::string canonical = canonical_link_text(*c.link);
    EXPECT_NE(canonical.back(), '/');
    const auto again = parse_deep_link(canonical);
    ASSERT_TRUE(again.ok()) << deep_link_error_name(again.error());
    EXPECT_EQ(again.value(), *c.link);
  }
}

TEST(DeepLinkTable, RedactedTextHidesTheSecrets) {
  for (const LinkCase& c : cases()) {
    if (!c.link) continue;
    SCOPED_TRACE(c.name);
    const std::string redacted = redacted_link_text(*c.link);
    if (const auto* invite = std::get_if<DeepLink::Invite>(&c.link->value)) {
      EXPECT_EQ(redacted.find(invite->token), std::string::npos);
    } else if (const auto* login = std::get_if<DeepLink::Login>(&c.link->value)) {
      // The user code stays readable; what stands in place of the proof never
      // holds it (a proof equal to the user code shows only as the user code).
      const std::string shown = "tidewren://login/" + login->user_code + "/";
      // The prefix must hold before the next line runs, since substr throws when its start lies
      // beyond the end of the text.
      ASSERT_EQ(redacted.substr(0, shown.size()), shown);
      EXPECT_EQ(redacted.substr(shown.size()), "<redacted>");
      if (login->proof != login->user_code) {
        EXPECT_EQ(redacted.find(login->proof), std::string::npos);
      }
    } else {
      // The remaining variant, a conversation, has nothing to hide, so both texts must match
      // exactly.
      EXPECT_EQ(redacted, canonical_link_text(*c.link));
    }
  }
}

// Covers 0x00 to 0x20 and 0x7F to 0xFF, 162 values in all, including space, NUL and DEL.
TEST(ParseDeepLink, EveryByteOutsideTheVisibleRangeIsBadBytes) {
  for (int byte = 0; byte < 256; ++byte) {
    if (byte >= 0x21 && byte <= 0x7E) continue;
    std::string text = "tidewren://c/W1/C2";
    // Offset 15 is the "/" after "W1", so the byte lands at the end of the first id, well past the
    // scheme. For NUL, the std::string keeps its full length, so the text after it still counts.
    text.insert(text.begin() + 15, static_cast<char>(byte));
    const auto result = parse_deep_link(text);
    ASSERT_FALSE(result.ok()) << byte;
    EXPECT_EQ(result.error(), DeepLinkError::BadBytes) << byte;
  }
}

TEST(ParseDeepLink, EveryOtherVisibleByteAfterTheSchemeIsBadChars) {
  for (int byte = 0x21; byte <= 0x7E; ++byte) {
    const char c = static_cast<char>(byte);
    if (c == '/' || is_link_id_char(c)) continue;
    const std::string text = std::string("tidewren://c/W") + c + "1/C2";
    const auto result = parse_deep_link(text);
    ASSERT_FALSE(result.ok()) << text;
    EXPECT_EQ(result.error(), DeepLinkError::BadChars) << text;
  }
}

// Whatever the case of the input's scheme, the canonical text carries it in lower case.
TEST(ParseDeepLink, SchemeWordIgnoresAsciiCaseOnly) {
  for (std::string_view scheme : {"tidewren", "TIDEWREN", "tIdEwReN"}) {
    const auto result = parse_deep_link(std::string(scheme) + "://c/W1/C2");
    ASSERT_TRUE(result.ok()) << scheme;
    EXPECT_EQ(canonical_link_text(result.value()), "tidewren://c/W1/C2");
  }
  // Every single-letter change of the word is refused.
  for (std::size_t i = 0; i < DEEP_LINK_SCHEME.size(); ++i) {
    std::string text = std::string(DEEP_LINK_SCHEME) + "://c/W1/C2";
    text[i] = text[i] == 'z' ? 'y' : 'z';
    EXPECT_EQ(parse_deep_link(text).error(), DeepLinkError::BadScheme) << text;
  }
}

// Each inequality changes one field, or the variant, so a comparison that skipped a field would be
// caught. "w1" against "W1" also shows that ids are case-sensitive.
TEST(DeepLinkEquality, ComparesVariantAndEveryField) {
  const DeepLink base{DeepLink::Conversation{"W1", "C2", std::nullopt}};
  EXPECT_EQ(base, (DeepLink{DeepLink::Conversation{"W1", "C2", std::nullopt}}));
  EXPECT_NE(base, (DeepLink{DeepLink::Conversation{"W1", "C2", std::string("M3")}}));
  EXPECT_NE(base, (DeepLink{DeepLink::Conversation{"w1", "C2", std::nullopt}}));
  EXPECT_NE(base, (DeepLink{DeepLink::Conversation{"W1", "C3", std::nullopt}}));
  EXPECT_NE((DeepLink{DeepLink::Conversation{"W1", "C2", std::string("M3")}}),
            (DeepLink{DeepLink::Conversation{"W1", "C2", std::string("M4")}}));
  // Same texts in different variants are different links.
  const std::string token(16, 'a');
  EXPECT_NE((DeepLink{DeepLink::Invite{token}}), (DeepLink{DeepLink::Login{"abcd", token}}));
  EXPECT_NE((DeepLink{DeepLink::Login{"abcd", std::string(32, 'p')}}),
            (DeepLink{DeepLink::Login{"abce", std::string(32, 'p')}}));
  // Copies compare equal and stay independent.
  DeepLink copy = base;
  EXPECT_EQ(copy, base);
  std::get<DeepLink::Conversation>(copy.value).message_id = "M9";
  EXPECT_NE(copy, base);
}

// Pins the numeric values 0 to 8 as well as the names; error_named depends on both.
TEST(DeepLinkErrorName, IsTheVariantNameInOrder) {
  const std::array<std::string_view, 9> names = {"Empty",    "TooLong", "BadBytes", "BadScheme", "BadChars",
                                                 "BadShape", "BadHost", "BadToken", "BadId"};
  for (std::size_t i = 0; i < names.size(); ++i) {
    EXPECT_EQ(deep_link_error_name(static_cast<DeepLinkError>(i)), names[i]);
  }
}

TEST(DeepLinkScheme, IsTheLowerCaseProductWord) {
  EXPECT_EQ(DEEP_LINK_SCHEME, "tidewren");
  EXPECT_EQ(MAX_DEEP_LINK_BYTES, 512u);
}

TEST(ValidLinkIds, EverySegmentOneTo64IdCharacters) {
  // The lists below hold string_views, so these strings must be named locals that outlive them; a
  // temporary would leave a dangling view.
  const std::string id64(64, 'x');
  const std::string id65(65, 'x');
  const std::vector<std::string_view> ok = {"a", "A_b-9", id64};
  const std::vector<std::string_view> too_long = {"a", id65};
  const std::vector<std::string_view> empty_segment = {"a", ""};
  const std::vector<std::string_view> dot = {"a.b"};
  const std::vector<std::string_view> slash = {"a/b"};
  const std::vector<std::string_view> non_ascii = {"\xc3\xa9"};
  EXPECT_TRUE(valid_link_ids(ok));
  // An empty list passes because it has no segment to break the rule, whereas an empty segment
  // inside a list fails.
  EXPECT_TRUE(valid_link_ids({}));
  EXPECT_FALSE(valid_link_ids(too_long));
  EXPECT_FALSE(valid_link_ids(empty_segment));
  EXPECT_FALSE(valid_link_ids(dot));
  EXPECT_FALSE(valid_link_ids(slash));
  EXPECT_FALSE(valid_link_ids(non_ascii));
}

TEST(IsLinkIdChar, LettersDigitsUnderscoreHyphen) {
  for (int c = 0; c < 256; ++c) {
    const bool expected =
        (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    // On platforms where char is signed, values from 128 up become negative in the cast, so this
    // also shows that the classifier rejects negative chars. The expected value is worked out on
    // the int, before the cast.
    EXPECT_EQ(is_link_id_char(static_cast<char>(c)), expected) << c;
  }
}

}  // namespace
}  // namespace larkspin::core
