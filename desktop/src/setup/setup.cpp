/*
 * Brings the application up in one pass: crash reporting first, then deep links, menu bar, tray
 * and window, and the background update task at the end. Trouble in the crash part is logged and
 * set-up goes on, while a failure to create the tray or the window ends set-up with an error. The
 * tray and window handlers hold the App by reference, so it must outlive them; texts they need
 * from this call are captured by value.
 */
#include "setup/setup.hpp"

#include <pthread.h>

#include <cstdlib>
#include <system_error>
#include <thread>

#include "commands/page_bridge.hpp"
#include "crash/crash_dir.hpp"
#include "crash/panic_hook.hpp"
#include "crash/run_marker.hpp"
#include "events/events.hpp"
#include "focus/focus.hpp"
#include "language/language.hpp"
#include "larkspin/core/labels.hpp"
#include "larkspin/core/unicode.hpp"
#include "links/links.hpp"
#include "log/log.hpp"
#include "menus/menus.hpp"
#include "policy/policy.hpp"
#include "self_update/update_commands.hpp"
#include "state/state.hpp"
#include "tasks/runtime.hpp"
#include "window/engine.hpp"
#include "window/web_process.hpp"

namespace larkspin::desktop {

namespace {

constexpr std::string_view NO_SERVER_ACCOUNT = "<no server configured>";

// The crash part (crash directory, panic hook, the previous run's check, fresh marker, heartbeat).
void setup_crash_reports(platform::App& app, Shell& shell, const SetupConfig& config,
                         const SetupCopies& copies) {
  // Without a directory the whole crash part is skipped: no hook, no marker check and no
  // heartbeat, and both the Shell's crash_dir and marker_dir stay unset.
  auto dir = crash_directory(app, copies.crash_dir);
  if (!dir) {
    log_line("native panic reports off: no app data directory (" + dir.error() + ")");
    return;
  }
  std::filesystem::path crash_dir = dir.value();
  shell.crash_dir.set(crash_dir);

  install_panic_hook(PanicHookSettings{crash_dir, report_home(), config.version, config.platform});

  // Reads the old marker, writes the fresh one, records an unclean exit when due, and logs the outcome.
  std::uint64_t now = now_ms();
  (void)check_previous_run(crash_dir, config.version, config.platform, now);

  // Set only after the previous run's marker has been dealt with, so whoever finds marker_dir set
  // comes after that check.
  shell.marker_dir.set(crash_dir);

  try {
    // The thread is detached and outlives this call, so it captures copies of the path and texts;
    // QUITTING has static storage and needs no capture. It gets the same `now` as the check above,
    // so both work with one start time for this run.
    std::thread heartbeat([crash_dir, version = config.version, platform_text = config.platform, now] {
      pthread_setname_np(pthread_self(), "run-marker");
      prepare_thread_for_crash_reports();
      run_marker_heartbeat(crash_dir, version, platform_text, now, QUITTING);
    });
    heartbeat.detach();
  } catch (const std::system_error& error) {
    // std::thread throws when the system refuses a thread; the shell then runs on without a
    // heartbeat.
    log_line(std::string("run marker heartbeat not started: ") + error.what());
  }
}

}  // namespace

core::Result<std::filesystem::path> crash_directory(platform::App& app,
                                                    const std::optional<std::filesystem::path>& chosen) {
  // An empty path counts as not chosen; returned as it is, it would make file names appended to it
  // relative to the working directory. With a data directory of /home/u/data the fallback is
  // /home/u/data/crash.
  if (chosen && !chosen->empty()) return *chosen;
  auto data = app.app_data_dir();
  if (!data) return core::fail(data.error());
  return data.value() / "crash";
}

platform::Status setup(platform::App& app, const SetupConfig& config, const SetupCopies& copies) {
  Shell& shell = app.state<Shell>();

  setup_crash_reports(app, shell, config, copies);

  log_line("starting; account=" + (copies.account ? *copies.account : std::string(NO_SERVER_ACCOUNT)));

  // The launch links below are handled before the window is created, so the handler cannot count
  // on a window being there.
  app.listen_deep_links(on_deep_link_event);
  // The links the process was started with take the same way as those that arrive later.
  if (auto urls = app.launch_urls()) on_deep_link_event(app, *urls);

  // The menu bar, the tray tooltip and the tray menu all use this one index, so they start in the
  // same language.
  std::size_t language = resolve_language(app, shell);
  set_menu_bar(app, language, config.product_name, config.version);

  platform::TraySpec tray;
  tray.id = std::string(TRAY_ID);
  tray.tooltip = core::unread_title(language, 0);
  tray.menu = tray_menu_items(language);
  tray.icon = config.window_icon;
  tray.menu_on_left_click = false;
  tray.on_menu_event = [&app](const std::string& id) { on_tray_menu_event(app, id); };
  tray.on_icon_event = [&app](const platform::TrayIconEvent& event) { on_tray_icon_event(app, event); };
  auto created_tray = app.create_tray(std::move(tray));
  if (!created_tray) return core::fail(created_tray.error());

  // front() on an empty vector is undefined behaviour, so this check has to come first.
  if (config.windows.empty()) return core::fail("a window config named `main`");
  // A copy, since the configuration is const: the scripts and engine settings added below belong
  // to this window's spec alone.
  platform::WindowSpec entry = config.windows.front();
  entry.init_scripts.emplace_back(page_bridge_script());
  entry.channel_scripts.emplace_back(channel_relay_script());
  entry.engine = engine_settings_for(app, shell.settings);
  // Downloads may come from the chat server's origin; none when its address was refused.
  std::string download_prefix = copies.server ? copies.server->server_origin : std::string();
  platform::WebViewHandlers handlers;
  handlers.on_navigation = [&app](std::string_view url) { return on_navigation(app, url); };
  handlers.on_frame_navigation = [download_prefix](std::string_view url) {
    return is_frame_address(download_prefix, url);
  };
  handlers.on_new_window = [&app](std::string_view url) { return on_new_window(app, url); };
  handlers.on_download = [&app, download_prefix](platform::DownloadEventKind kind,
                                                 platform::DownloadRequest& r) {
    return on_download(app, download_prefix, kind, r);
  };
  handlers.on_page_load = [&app](platform::WebView&, platform::PageLoadEvent event) {
    on_page_load(app, event);
  };
  handlers.on_web_process_ended = [&app](platform::WebView& view, std::string_view reason) {
    on_web_process_ended(app, view, reason);
  };
  // The handlers are moved away here, so every one of them must be filled in before this call.
  auto created = app.create_window(entry, std::move(handlers));
  if (!created) return core::fail(created.error());
  platform::Window* window = created.value();
  window->on_event(
      [&app](platform::Window& w, platform::WindowEvent& event) { on_window_event(app, w, event); });

  // Last: the background update task, when start-up configured an updater.
  if (shell.updates.builder) {
    // Failures of the tray or the window return earlier, so a set-up that failed leaves no update
    // thread behind.
    start_background_updates(shell, app.state<TaskRuntime>(), posting_emitter(app));
  }

  return core::Done{};
}

}  // namespace larkspin::desktop
