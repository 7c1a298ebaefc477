// Events to the page: the one way every part of the shell (deep links, secret and update commands, the
// test hooks) sends a "shell://" event to the page of the "main" window.
//
// Events reach the page as one call of __LARKSPIN_EMIT__ with a single JSON object {"event", "payload"};
// every handler listening for that event gets the payload (the page side is commands/page_bridge.hpp).
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/application.hpp"

namespace larkspin::desktop {

// Sends one event to the page. The emitters made by `posting_emitter` post to the main thread in call
// order, so an event emitted before a command's answer is posted reaches the page first. Callable from any
// thread; a failure is ignored.
using EventEmitter = std::function<void(std::string_view event, const nlohmann::json& payload)>;

// The script that hands one event to the page: the JSON writer's output is its only argument, with
// invalid UTF-8 replaced.
std::string event_script(std::string_view event, const nlohmann::json& payload);

// Sends `event` with `payload` to the page of the "main" window; nothing while there is no window. Main
// thread only.
void emit_event(platform::App& app, std::string_view event, const nlohmann::json& payload);

// An emitter for any thread: each call posts emit_event to the main thread.
EventEmitter posting_emitter(platform::App& app);

}  // namespace larkspin::desktop
