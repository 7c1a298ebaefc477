// Bringing the "main" window forward, its event handler, and the second launch.
#pragma once

#include <string>
#include <vector>

#include "platform/application.hpp"

namespace larkspin::desktop {

inline constexpr std::string_view MAIN_WINDOW_LABEL = "main";

// The "main" window, or null before set-up has built it. Looked up each time, never cached.
platform::Window* main_window(platform::App& app);

// Shows, unminimizes and focuses the "main" window, in that order, ignoring each failure. Nothing while
// the window does not exist.
void focus_main_window(platform::App& app);

// A second launch: its arguments and working directory are dropped unread; the window comes forward.
void on_second_instance(platform::App& app, const std::vector<std::string>& args, const std::string& cwd);

// The "main" window's event handler: a close is refused and the window hidden; a focus takes the link of a
// recent notification.
void on_window_event(platform::App& app, platform::Window& window, platform::WindowEvent& event);

}  // namespace larkspin::desktop
