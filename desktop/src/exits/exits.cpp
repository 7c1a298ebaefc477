#include "exits/exits.hpp"

#include "larkspin/core/crash_files.hpp"
#include "state/state.hpp"
#include "window/main_window.hpp"
#include "window/web_process.hpp"

namespace larkspin::desktop {

void apply_clean_exit(Shell& shell) {
  // The flag goes first, so a heartbeat beat that looks after the removal writes nothing.
  QUITTING.store(true);
  if (auto dir = shell.marker_dir.get()) core::remove_run_marker(dir->string());
}

void on_run_event(platform::App& app, platform::RunEvent event) {
  switch (event) {
    case platform::RunEvent::Exit:
      apply_clean_exit(app.state<Shell>());
      return;
    case platform::RunEvent::Reopen:
      reload_stopped_page(app);
      focus_main_window(app);
      return;
    default:
      return;
  }
}

}  // namespace larkspin::desktop
