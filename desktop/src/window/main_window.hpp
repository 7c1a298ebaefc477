// The "main" window: finding it and bringing it forward. Below links, events and the window handlers, so
// that each of them can reach the window without reaching the others.
#pragma once

#include <string_view>

#include "platform/application.hpp"

namespace larkspin::desktop {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// The "main" window, or null before set-up has built it. Looked up each time, never cached.
platform::Window* main_window(platform::App& app);

// Shows, unminimizes and focuses the "main" window, in that order, ignoring each failure. Nothing while
// the window does not exist.
void focus_main_window(platform::App& app);

}  // namespace larkspin::desktop
