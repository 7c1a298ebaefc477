/*
 * Handles the end of the page's web process: an isolated end reloads the page at once, a quick
 * repeat shows a message and leaves the reload to the user. Shell holds the state between calls:
 * the time of the last end picks the branch, and the stopped address is what reload_stopped_page
 * loads until forget_stopped_page clears it.
 */
#include "window/web_process.hpp"

#include <optional>
#include <string>

#include "language/language.hpp"
#include "larkspin/core/external.hpp"
#include "larkspin/core/labels.hpp"
#include "log/log.hpp"
#include "state/state.hpp"
#include "window/main_window.hpp"

namespace larkspin::desktop {

namespace {

std::string start_page() {
  return std::string(core::APP_SCHEME) + "://" + std::string(core::APP_HOST) + "/index.html";
}

// The address to come back to: where the page was, when that was one of the application's own.
void reload_page(platform::WebView& view, const std::string& address) {
  log_line("reloading the page after its web process ended");
  view.load_url(address);
}

}  // namespace

void on_web_process_ended(platform::App& app, platform::WebView& view, std::string_view reason) {
  log_line("web process ended (" + std::string(reason) + ")");
  Shell& shell = app.state<Shell>();
  std::uint64_t now = shell.ms_since_start();
  bool again = shell.web_process_ended_at.with([now](std::optional<std::uint64_t>& last) {
    // Ends at 10 s, 65 s and 120 s make the last two repeats, since each end restarts the minute.
    // A gap of exactly 60000 ms is no longer recent.
    bool recent = last && now - *last < WEB_PROCESS_RETRY_MS;
    last = now;
    return recent;
  });
  std::string current = view.url();
  std::string address = core::is_in_app_url(current) ? current : start_page();
  if (!again) {
    reload_page(view, address);
    return;
  }
  log_line("web process ended again within a minute: waiting for the user to reload");
  // Stored before the window is looked up, so the address is kept even when no message can be
  // shown.
  shell.stopped_page.with([&address](std::optional<std::string>& stopped) { stopped = address; });
  platform::Window* window = main_window(app);
  if (window == nullptr) return;
  const core::WindowLabels& labels = core::WINDOW_LABELS.at(resolve_language(app, shell));
  // The callback owns a copy of the address but only refers to the app, which must outlive the
  // message.
  window->show_message(platform::WindowMessage{std::string(labels.page_stopped), std::string(labels.reload),
                                               [&app, address] {
                                                 // The window's view is looked up again: the message may
                                                 // outlive the call that showed it.
                                                 if (platform::Window* shown = main_window(app))
                                                   reload_page(shown->web_view(), address);
                                               },
                                               std::string(labels.close)});
}

void reload_stopped_page(platform::App& app) {
  // Copies the address without clearing it.
  std::optional<std::string> address =
      app.state<Shell>().stopped_page.with([](std::optional<std::string>& stopped) { return stopped; });
  if (!address) return;
  if (platform::Window* window = main_window(app)) reload_page(window->web_view(), *address);
}

void forget_stopped_page(Shell& shell) {
  shell.stopped_page.with([](std::optional<std::string>& stopped) { stopped.reset(); });
}

}  // namespace larkspin::desktop
