// The page-side interface of the shell: the global `__LARKSPIN__` that the shell puts into its own page
// before any of the page's scripts run, and the events the shell sends to it.
//
//   __LARKSPIN__.invoke(command, args)  -> Promise: the command's JSON answer, or a rejection with a text
//   __LARKSPIN__.listen(event, handler) -> Promise of a function that removes the handler again
//
// Events reach the page as one call of __LARKSPIN_EMIT__ with a single JSON object {"event", "payload"};
// every handler listening for that event gets the payload.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/application.hpp"

namespace larkspin::desktop {

// The script that defines the interface; given to the "main" window as an init script.
std::string_view page_bridge_script();

// The script that hands one event to the page: the JSON writer's output is its only argument, with
// invalid UTF-8 replaced.
std::string event_script(std::string_view event, const nlohmann::json& payload);

// Sends `event` with `payload` to the page of the "main" window; nothing while there is no window.
void emit_event(platform::App& app, std::string_view event, const nlohmann::json& payload);

}  // namespace larkspin::desktop
