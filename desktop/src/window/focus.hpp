// The "main" window's event handler and the second launch.
#pragma once

#include <string>
#include <vector>

#include "platform/application.hpp"
#include "window/main_window.hpp"

namespace larkspin::desktop {

// A second launch: its arguments and working directory are dropped unread; the window comes forward.
void on_second_instance(platform::App& app, const std::vector<std::string>& args, const std::string& cwd);

// The "main" window's event handler: a close is refused and the window hidden; a focus takes the link of a
// recent notification.
void on_window_event(platform::App& app, platform::Window& window, platform::WindowEvent& event);

}  // namespace larkspin::desktop
