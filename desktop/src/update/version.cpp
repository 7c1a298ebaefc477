/*
 * Parses semantic versions strictly and puts them in order of precedence. The parser cuts the text
 * from the back, first the build and then the pre-release, and what remains must be three numbers.
 * The comparison relies on what the parser has enforced, above all on numeric identifiers without
 * leading zeros, so the two must change together.
 */
#include "update/version.hpp"

#include <algorithm>
#include <charconv>

namespace larkspin::desktop::update {

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_identifier_char(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

bool all_digits(std::string_view text) {
  for (char c : text) {
    if (!is_digit(c)) return false;
  }
  // Empty text is not a number, although the loop above finds nothing wrong with it.
  return !text.empty();
}

// A numeric field: digits only, no leading zero unless it is "0", fits in 64 bits.
bool parse_number(std::string_view text, std::uint64_t& out) {
  if (!all_digits(text)) return false;
  if (text.size() > 1 && text[0] == '0') return false;
  // Only the range can still fail here, since the text is known to be digits: 18446744073709551615
  // is accepted and 18446744073709551616 is refused.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

// Gives one part more than there are separators and keeps empty parts: "a..b" becomes "a", "" and
// "b", and empty text becomes one empty part. The parser depends on this to notice missing
// identifiers. The parts are views into the text, which must outlive them.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    std::size_t at = text.find(separator, start);
    if (at == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

std::strong_ordering compare_identifier(const std::string& a, const std::string& b) {
  bool a_number = all_digits(a);
  bool b_number = all_digits(b);
  if (a_number && b_number) {
    // No leading zeros, so the longer digit run is the larger number.
    if (a.size() != b.size()) return a.size() <=> b.size();
    // With equal lengths, text order is number order. Nothing is converted, so identifiers too
    // long for 64 bits still compare correctly: "2" ranks below "10" by length, and "10" below
    // "12" by text.
    return a.compare(b) <=> 0;
  }
  if (a_number) return std::strong_ordering::less;
  if (b_number) return std::strong_ordering::greater;
  return a.compare(b) <=> 0;
}

}  // namespace

std::strong_ordering operator<=>(const Version& a, const Version& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  // The plain release ranks above any of its pre-releases.
  if (a.pre_release.empty() && b.pre_release.empty()) return std::strong_ordering::equal;
  if (a.pre_release.empty()) return std::strong_ordering::greater;
  if (b.pre_release.empty()) return std::strong_ordering::less;
  std::size_t shared = std::min(a.pre_release.size(), b.pre_release.size());
  for (std::size_t i = 0; i < shared; ++i) {
    if (auto c = compare_identifier(a.pre_release[i], b.pre_release[i]); c != 0) return c;
  }
  // All shared identifiers are equal, so the longer list wins: 1.0.0-rc ranks below 1.0.0-rc.1.
  return a.pre_release.size() <=> b.pre_release.size();
}

core::Result<Version, std::string> parse_version(std::string_view text) {
  const std::string quoted = "\"" + std::string(text) + "\"";
  if (text.empty()) return core::fail(std::string("the version is empty"));
  std::string_view rest = text;
  Version version;

  // The build has to come off before the search for a dash, because it may contain dashes itself:
  // 1.0.0+a-b has the build "a-b" and no pre-release.
  if (std::size_t plus = rest.find('+'); plus != std::string_view::npos) {
    std::string_view build = rest.substr(plus + 1);
    for (std::string_view part : split(build, '.')) {
      if (part.empty()) return core::fail(quoted + " has an empty build identifier");
      for (char c : part) {
        if (!is_identifier_char(c))
          return core::fail(quoted + " has a character outside [0-9A-Za-z-] in its build");
      }
    }
    version.build = std::string(build);
    rest = rest.substr(0, plus);
  }
  // Only the first dash separates; later ones belong to the identifiers. 1.0.0-rc-1.2 yields
  // "rc-1" and "2".
  if (std::size_t dash = rest.find('-'); dash != std::string_view::npos) {
    for (std::string_view part : split(rest.substr(dash + 1), '.')) {
      if (part.empty()) return core::fail(quoted + " has an empty pre-release identifier");
      for (char c : part) {
        if (!is_identifier_char(c)) {
          return core::fail(quoted + " has a character outside [0-9A-Za-z-] in its pre-release");
        }
      }
      // Applies to purely numeric identifiers only: "01" is refused, while "0" and "0a" are
      // accepted.
      if (all_digits(part) && part.size() > 1 && part[0] == '0') {
        return core::fail(quoted + " has a numeric pre-release identifier with a leading zero");
      }
      version.pre_release.emplace_back(part);
    }
    rest = rest.substr(0, dash);
  }
  std::vector<std::string_view> core_parts = split(rest, '.');
  if (core_parts.size() != 3) return core::fail(quoted + " is not of the form MAJOR.MINOR.PATCH");
  std::uint64_t* fields[] = {&version.major, &version.minor, &version.patch};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!parse_number(core_parts[i], *fields[i])) {
      return core::fail(quoted + " has a MAJOR, MINOR or PATCH that is not a number without leading zeros");
    }
  }
  return version;
}

}  // namespace larkspin::desktop::update
