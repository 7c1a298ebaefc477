// The page's messages to the shell. The page posts {"cmd": name, "args": {...}} to the handler "larkspin".
#pragma once

#include "platform/application.hpp"

namespace larkspin::desktop {

// The name of the script-message handler the page posts to.
inline constexpr std::string_view MESSAGE_HANDLER_NAME = "larkspin";

// Whether LARKSPIN_TEST_HOOKS=1 is set and this build honours it (test builds only).
bool test_hooks_enabled();

// Runs the page command named in the message, or rejects it: a message from any window but "main", or
// while that window shows a document outside the application's own origin, with "not_allowed"; a message
// that is not an object with a text "cmd" with "invalid message"; an unknown name with "unknown command".
void dispatch_command(platform::App& app, platform::Invocation invocation);

}  // namespace larkspin::desktop
