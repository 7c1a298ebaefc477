#include "focus/focus.hpp"

#include "links/links.hpp"
#include "log/log.hpp"
#include "state/state.hpp"
#include "window/web_process.hpp"

namespace larkspin::desktop {

void on_second_instance(platform::App& app, const std::vector<std::string>& args, const std::string& cwd) {
  (void)args;
  (void)cwd;
  reload_stopped_page(app);
  focus_main_window(app);
}

void take_notification_link(platform::App& app) {
  Shell& shell = app.state<Shell>();
  std::uint64_t now = shell.ms_since_start();
  // Taken and judged under the notify_link lock; offered to the link holder only after it is released.
  struct Taken {
    std::optional<std::string> link;
    std::uint64_t age;
    std::uint64_t ttl;
  };
  Taken taken = shell.notify_link.with([&](NotifyLink& stored) {
    Taken t{std::move(stored.link), now > stored.shown_at_ms ? now - stored.shown_at_ms : 0, stored.ttl_ms};
    stored.link.reset();
    return t;
  });
  if (!taken.link) return;
  if (taken.age > taken.ttl) {
    // Logged, so that a return that opened nothing can be told from one that never came.
    log_line("notification link expired after " + std::to_string(taken.age) + " ms");
    return;
  }
  if (receive_link_text(app, *taken.link)) focus_main_window(app);
}

void on_notification_clicked(platform::App& app, const std::string& link) {
  log_line("notification clicked");
  // The click says which notification it was. The remembered link stands for the last notification only,
  // and the focus this click brings must not open that one as well.
  app.state<Shell>().notify_link.with([](NotifyLink& stored) { stored.link.reset(); });
  focus_main_window(app);
  // Not left to a focus event: the window may have had the focus all along.
  if (!link.empty()) (void)receive_link_text(app, link);
}

void on_window_event(platform::App& app, platform::Window& window, platform::WindowEvent& event) {
  switch (event.kind()) {
    case platform::WindowEventKind::CloseRequested:
      event.prevent_close();
      (void)window.hide();
      return;
    case platform::WindowEventKind::FocusGained:
      take_notification_link(app);
      return;
    case platform::WindowEventKind::FocusLost:
    case platform::WindowEventKind::Other:
      return;
  }
}

}  // namespace larkspin::desktop
