// Cleaning of page-supplied texts that the system displays (notification titles and bodies, proposed
// download file names): invisible and layout-changing characters out, one line, a bounded length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace larkspin::core {

// C0 and C1 controls other than the white-space ones (U+0009..U+000D, U+0085), zero-width characters and
// marks U+200B..U+200F, bidirectional embeddings and overrides U+202A..U+202E, U+2060..U+2064, the
// bidirectional isolates U+2066..U+2069, and U+FEFF.
bool is_ignorable_char(char32_t c);

// Drops ignorable characters, turns every run of white space into one space and trims both ends; a result
// of more than `n` characters is cut to its first n - 1, trailing spaces removed, followed by "…".
// Malformed bytes come out as U+FFFD.
std::string clean_notification_text(std::string_view text, std::size_t n);

}  // namespace larkspin::core
