// The page's secret commands: read, store and forget the session token of the current server, kept under
// the Shell's `account`. Each body blocks for up to the keychain store's time-out: run it on a thread of
// the task runtime's pool for blocking work (never on the main thread or a worker), and send its answer
// back to the page from there.
#pragma once

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "answers/answers.hpp"
#include "events/events.hpp"
#include "state/state.hpp"

namespace larkspin::desktop {

inline constexpr std::string_view SECRET_DOWN_EVENT = "shell://secret-down";

// Once per process, after the store has switched to its map: logs "keychain unavailable: session kept in
// memory for this run" and emits SECRET_DOWN_EVENT with {}. Nothing while the keychain is in use.
void notify_keychain_down(Shell& shell, const EventEmitter& emit);

// The stored text as a JSON string, or null.
CommandAnswer secret_get(Shell& shell, const EventEmitter& emit);
// null; "secret: empty" or "secret: too long" for a value of 0 or more than 4096 bytes.
CommandAnswer secret_set(Shell& shell, const EventEmitter& emit, const std::string& value);
// null.
CommandAnswer secret_delete(Shell& shell, const EventEmitter& emit);

}  // namespace larkspin::desktop
