// The shell's log: one line "[larkspin] " + text on standard error per event, no levels.
#pragma once

#include <string_view>

namespace larkspin::desktop {

// Writes "[larkspin] " + text + "\n" with a single write(2), so lines from several
// threads never interleave. Safe to call from any thread; allocates nothing.
void log_line(std::string_view text);

}  // namespace larkspin::desktop
