// The orderly exits and the run-event callback.
#pragma once

#include "platform/application.hpp"

namespace larkspin::desktop {

class Shell;

// The one clean-exit rule: QUITTING := true, then the run marker removed when the marker directory is set.
void apply_clean_exit(Shell& shell);

// The run-event callback: Exit marks the run clean, Reopen brings the window forward, a click on a
// notification brings it forward and opens the notification's conversation; the rest is ignored.
void on_run_event(platform::App& app, platform::RunEvent event);

}  // namespace larkspin::desktop
