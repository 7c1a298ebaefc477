// The page-side interface of the shell: the global `__LARKSPIN__` that the shell puts into its own page
// before any of the page's scripts run, the channel that carries its commands, and the events the shell
// sends to it.
//
//   __LARKSPIN__.invoke(command, args)  -> Promise: the command's JSON answer, or a rejection with a text
//   __LARKSPIN__.listen(event, handler) -> Promise of a function that removes the handler again
//
// listen and its removal go through the event commands "plugin:event|listen" and "plugin:event|unlisten",
// so they are subject to the page's permissions like any command.
//
// How a command travels: the page-world interface dispatches a DOM event "larkspin:invoke" on the top
// document, whose detail is the JSON text {"id", "cmd", "args"}. The channel script, which runs in a script
// world of its own (the only world where the script-message handler exists), hears it, checks that it runs
// in the top frame of the application's own origin, posts {cmd, args} to the handler and dispatches
// "larkspin:answer" with the JSON text {"id", "ok", "value"} back. A document of another origin in a
// sub-frame can neither see the handler nor reach the top document; WebKit does not say which frame posted
// a message, so this separation is what keeps sub-frames out.
//
// Events reach the page as one call of __LARKSPIN_EMIT__ with a single JSON object {"event", "payload"};
// every handler listening for that event gets the payload. The shell's side of events is events/events.hpp.
#pragma once

#include <string_view>

#include "events/events.hpp"

namespace larkspin::desktop {

// The page-world script that defines the interface; given to the "main" window as an init script.
std::string_view page_bridge_script();

// The channel script; given to the "main" window as a channel script.
std::string_view channel_relay_script();

}  // namespace larkspin::desktop
