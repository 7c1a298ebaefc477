// The short report the page receives when an update check fails: the kind of failure, never its text.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace larkspin::core {

// Failure kinds as the update client names them at the start of its diagnostic text.
inline constexpr std::string_view UPDATE_KIND_NETWORK = "Network";
inline constexpr std::string_view UPDATE_KIND_SETUP = "Setup";
// Failures of the client's HTTP transport; the page is not told about these.
inline constexpr std::string_view UPDATE_KIND_TRANSPORT = "Transport";

// The only stage that reports.
inline constexpr std::string_view UPDATE_STAGE_CHECK = "check";

// Sent to the page as {"stage", "kind", "detail"}.
struct UpdateReport {
  std::string stage;
  std::string kind;    // 1 to 40 ASCII letters, digits or "_"
  std::string detail;  // an HTTP status 100..599 for "Network" when the text names one, else empty

  friend bool operator==(const UpdateReport&, const UpdateReport&) = default;
};

// The kind and detail read from a diagnostic text.
struct UpdateFailure {
  std::string kind;
  std::string detail;

  friend bool operator==(const UpdateFailure&, const UpdateFailure&) = default;
};

// The kind is the leading run (at most 40) of ASCII letters, digits and "_" after leading white space.
// Nothing when there is no such run or when the kind is UPDATE_KIND_TRANSPORT.
std::optional<UpdateFailure> update_failure_report(std::string_view diagnostic);

// The report of a failed check.
UpdateReport check_failure_report(UpdateFailure failure);

}  // namespace larkspin::core
