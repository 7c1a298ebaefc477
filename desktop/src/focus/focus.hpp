// The "main" window's event handler and the second launch.
#pragma once

#include <string>
#include <vector>

#include "platform/application.hpp"
#include "window/main_window.hpp"

namespace larkspin::desktop {

// A second launch: its arguments and working directory are dropped unread; a stopped page is loaded again
// and the window comes forward.
void on_second_instance(platform::App& app, const std::vector<std::string>& args, const std::string& cwd);

// The link of the last notification, when it is at most its lifetime old: taken (a later call finds none),
// handed to receive_link_text, and the window brought forward when it parsed. An older one is dropped and
// logged as "notification link expired after N ms"; without a link nothing happens.
void take_notification_link(platform::App& app);

// A click on one of the application's notifications, with the conversation link it was shown with (empty
// when it had none): logs "notification clicked", forgets the link remembered for a focus without a click
// (that may be another notification's), brings the window forward, and hands that notification's own
// link to receive_link_text, however long ago it was shown.
void on_notification_clicked(platform::App& app, const std::string& link);

// The "main" window's event handler: a close is refused and the window hidden; a focus takes the link of a
// recent notification.
void on_window_event(platform::App& app, platform::Window& window, platform::WindowEvent& event);

}  // namespace larkspin::desktop
