// Semantic versions (MAJOR.MINOR.PATCH[-PRE][+BUILD]) and their order, for deciding what counts as an update.
#pragma once

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "larkspin/core/result.hpp"

namespace larkspin::desktop::update {

struct Version {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  std::vector<std::string> pre_release;  // dot-separated identifiers; empty for a plain release
  std::string build;                     // kept for display only; never part of the order

  // Precedence: major, minor, patch by number; a pre-release ranks below its plain release; pre-release
  // identifiers compare one by one (numbers by value and below names, names in ASCII order), and a shorter
  // list that is a prefix of a longer one ranks lower. Build metadata is ignored, so 1.0.0+a == 1.0.0+b.
  friend std::strong_ordering operator<=>(const Version& a, const Version& b);
  friend bool operator==(const Version& a, const Version& b) { return (a <=> b) == 0; }
};

// Strict parse: no leading "v", no leading zeros in numbers, no empty identifiers, ASCII [0-9A-Za-z-] only.
// The error is a sentence naming what is wrong.
core::Result<Version, std::string> parse_version(std::string_view text);

}  // namespace larkspin::desktop::update
