/*
 * Turns the diagnostic text of a failed update into a kind and, for network failures, an HTTP
 * status. The leading word, cut at 40 characters, is the kind; a missing word or the transport
 * kind yields no report. A resulting failure can then be moved into a report for the check stage.
 */
#include "larkspin/core/update_report.hpp"

#include <cstdint>

#include "larkspin/core/unicode.hpp"

namespace larkspin::core {

namespace {

constexpr std::size_t MAX_KIND_LENGTH = 40;

bool is_kind_char(char c) { return is_ascii_alnum(c) || c == '_'; }

// The HTTP status after the first "status" (any ASCII case), when it lies in 100..599.
std::string network_status_detail(std::string_view diagnostic) {
  std::string lower = ascii_lowercase(diagnostic);
  std::size_t found = lower.find("status");
  if (found == std::string::npos) return std::string();
  // Skips the six letters of "status" and then anything up to the first digit, so "Status code:
  // 503" gives "503".
  std::size_t pos = found + 6;
  while (pos < lower.size() && !is_ascii_digit(lower[pos])) ++pos;
  if (pos == lower.size()) return std::string();
  std::uint32_t value = 0;
  for (; pos < lower.size() && is_ascii_digit(lower[pos]); ++pos) {
    value = value * 10 + static_cast<std::uint32_t>(lower[pos] - '0');
    // Leaving early keeps a long run of digits from overflowing value.
    if (value > 65535) return std::string();
  }
  if (value < 100 || value > 599) return std::string();
  return std::to_string(value);
}

}  // namespace

std::optional<UpdateFailure> update_failure_report(std::string_view diagnostic) {
  std::string_view text = diagnostic;
  while (!text.empty()) {
    DecodedChar c = decode_utf8(text, 0);
    // A malformed byte decodes to a replacement character, which is not white space and ends the
    // trimming.
    if (!is_white_space(c.value)) break;
    text.remove_prefix(c.length);
  }
  std::size_t length = 0;
  while (length < text.size() && length < MAX_KIND_LENGTH && is_kind_char(text[length])) ++length;
  if (length == 0) return std::nullopt;
  std::string_view kind = text.substr(0, length);
  if (kind == UPDATE_KIND_TRANSPORT) return std::nullopt;
  UpdateFailure failure{std::string(kind), std::string()};
  if (kind == UPDATE_KIND_NETWORK) failure.detail = network_status_detail(diagnostic);
  return failure;
}

UpdateReport check_failure_report(UpdateFailure failure) {
  return UpdateReport{std::string(UPDATE_STAGE_CHECK), std::move(failure.kind), std::move(failure.detail)};
}

}  // namespace larkspin::core
