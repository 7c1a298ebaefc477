// Sorted, non-overlapping ranges of code points for the character properties in unicode.cpp.
#pragma once

#include <cstddef>

namespace larkspin::core::detail {

struct CharRange {
  char32_t first;
  char32_t last;
};

extern const CharRange ALPHABETIC_RANGES[];
extern const std::size_t ALPHABETIC_RANGES_SIZE;
extern const CharRange NUMERIC_RANGES[];
extern const std::size_t NUMERIC_RANGES_SIZE;

}  // namespace larkspin::core::detail
