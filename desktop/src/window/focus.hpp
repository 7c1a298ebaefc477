// The "main" window's event handler and the second launch.
#pragma once

#include <string>
#include <vector>

#include "platform/application.hpp"
#include "window/main_window.hpp"

namespace larkspin::desktop {

// A second launch: its arguments and working directory are dropped unread; the window comes forward.
void on_second_instance(platform::App& app, const std::vector<std::string>& args, const std::string& cwd);

// The link of the last notification, when it is at most its lifetime old: taken (a later call finds none),
// handed to receive_link_text, and the window brought forward when it parsed. An older one is dropped and
// logged as "notification link expired after N ms"; without a link nothing happens.
void take_notification_link(platform::App& app);

// A click on one of the application's notifications: logs "notification clicked", brings the window
// forward, then takes the notification link as a focus of the window would.
void on_notification_clicked(platform::App& app);

// The "main" window's event handler: a close is refused and the window hidden; a focus takes the link of a
// recent notification.
void on_window_event(platform::App& app, platform::Window& window, platform::WindowEvent& event);

}  // namespace larkspin::desktop
