// The application role: the builder that start-up registers the roles with, the application handle that
// every handler receives, and the run loop.
//
// A backend implements both classes (the GTK one in platform/gtk, the in-memory one in platform/fake).
// Everything here is called on the main thread unless a method says otherwise.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <variant>
#include <vector>

#include "platform/commands.hpp"
#include "platform/menus.hpp"
#include "platform/types.hpp"
#include "platform/window.hpp"

namespace larkspin::platform {

class App;

// What the run loop reports to the run-event callback.
enum class RunEvent {
  Ready,          // the application is ready; set-up has run just before
  ExitRequested,  // something asked the application to end (never vetoed by the shell)
  Exit,           // the application is about to end
  Reopen,         // the application was activated again while running (a launcher, the desktop)
  Other,
};

using RunEventHandler = std::function<void(App&, RunEvent)>;

// A second launch of the application: the second process's arguments and working directory.
using SecondInstanceHandler =
    std::function<void(App&, const std::vector<std::string>& args, const std::string& cwd)>;

// URLs of the deep-link schemes that the system asked the running application to open, in its order.
using DeepLinkHandler = std::function<void(App&, const std::vector<std::string>& urls)>;

// The set-up step; an error text ends the process (the caller decides how).
using SetupHandler = std::function<Status(App&)>;

// What building the application needs from the application package.
struct AppContext {
  std::string identifier;    // application id, also the single-instance name
  std::string product_name;  // the application's name as the platform shows it
  std::string version;
  std::string scheme;                // the application's own URL scheme (host "localhost")
  SchemeHandler serve;               // answers every request of that scheme
  std::optional<Image> window_icon;  // the default window icon
  std::vector<std::string> deep_link_schemes;
};

// A system notification: a title and a body. Clicking it is its default action, reported to the
// notification click handler with this notification's `target`; `open_label` names that action where the
// notification server shows it.
struct Notification {
  std::string title;
  std::string body;
  std::string open_label;
  // What a click on this notification is about (the shell's own text; empty for nothing), handed back as
  // it was given.
  std::string target;
};

// The user clicked (activated) one of the application's own notifications: the `target` it was shown with.
using NotificationClickHandler = std::function<void(App&, const std::string& target)>;

// Opening a URL with the system's default application.
class Opener {
 public:
  virtual ~Opener() = default;
  // Asks the system to open `url`; returns the system's error text on failure.
  virtual Status open_url(const std::string& url) = 0;
};

// The application handle.
class App {
 public:
  virtual ~App() = default;

  // --- managed state: one value per type, owned by the application for its whole life.
  template <typename T>
  T& state() {
    return *static_cast<T*>(state_any(std::type_index(typeid(T))));
  }
  // The value registered for `type`; a lookup of an unregistered type ends the process.
  virtual void* state_any(std::type_index type) = 0;

  // --- paths
  // The application's data directory (XDG data home + the application id), or the reason there is none.
  virtual core::Result<std::filesystem::path> app_data_dir() = 0;
  // The user's downloads folder, when there is one.
  virtual std::optional<std::filesystem::path> downloads_dir() = 0;

  // --- system languages, in the user's order, as BCP 47 tags.
  virtual std::vector<std::string> preferred_languages() = 0;

  // --- deep links
  // The deep-link URLs the process was opened with, or nothing when the platform keeps no such list.
  virtual std::optional<std::vector<std::string>> launch_urls() = 0;
  // Registers the listener for deep links that arrive while the application runs (replaces an earlier one).
  virtual void listen_deep_links(DeepLinkHandler handler) = 0;

  // --- windows
  // The web-view window with this label, or null when there is none.
  virtual Window* window(std::string_view label) = 0;
  // Builds a web-view window, which loads window_start_address(the application's scheme, its url) once
  // built. A label already taken is refused ("a window labelled "LABEL" exists already") and nothing is
  // built; otherwise the backend's failure, if any. The window belongs to the application.
  core::Result<Window*> create_window(const WindowSpec& spec, WebViewHandlers handlers);

  // What the machine offers for drawing; asked once, before the first window is built.
  virtual GraphicsFacts graphics() = 0;

  // --- menu bar and tray
  virtual MenuBar& menu_bar() = 0;
  // Builds the tray icon. An id already taken is refused ("a tray icon "ID" exists already") and nothing is
  // built; otherwise the backend's failure, if any.
  core::Result<TrayIcon*> create_tray(TraySpec spec);
  virtual TrayIcon* tray(std::string_view id) = 0;

  // --- opener
  virtual Opener& opener() = 0;

  // --- the application as built: its id, name and version.
  virtual const AppContext& app_context() const = 0;

  // --- notifications and the unread badge
  // Asks the system to show `notification`; returns the failure of the request itself (whether the user
  // sees it is not reported). A click on it comes back to the notification click handler.
  virtual Status show_notification(const Notification& notification) = 0;
  // Puts `count` on the application's launcher badge, or removes the badge for nothing.
  virtual Status set_badge_count(std::optional<std::uint32_t> count) = 0;

  // --- run loop
  // Asks the run loop to end the application with `status` (Exit is reported first). Returns the failure of
  // the request itself.
  virtual Status exit(int status) = 0;
  // Runs `task` on the main thread soon. Safe to call from any thread.
  virtual void post_to_main(std::function<void()> task) = 0;

 protected:
  // The backend's part of create_window, called only for a label that no window has: builds the window,
  // loads `address` into its view and shows it; returns the window or the toolkit's failure.
  virtual core::Result<Window*> create_window_impl(const WindowSpec& spec, const std::string& address,
                                                   WebViewHandlers handlers) = 0;
  // The backend's part of create_tray, called only for an id that no tray icon has.
  virtual core::Result<TrayIcon*> create_tray_impl(TraySpec spec) = 0;
};

// The builder: start-up registers the roles in its order, then builds and runs.
class AppBuilder {
 public:
  virtual ~AppBuilder() = default;

  // The single-instance role: a second launch calls `handler` in this process and the second process ends.
  virtual void add_single_instance(SecondInstanceHandler handler) = 0;
  // The deep-link role for the schemes of the application context.
  virtual void add_deep_links() = 0;
  // The notification role (system notifications); `on_click` hears the clicks on them.
  virtual void add_notifications(NotificationClickHandler on_click) = 0;
  // The opener role (the system's default application for a URL).
  virtual void add_opener() = 0;
  // Registers the managed value for `type`. A second value of the same type is a programming error: the
  // backend ends the process.
  virtual void manage_any(std::type_index type, std::shared_ptr<void> value) = 0;
  template <typename T>
  void manage(std::shared_ptr<T> value) {
    manage_any(std::type_index(typeid(T)), std::static_pointer_cast<void>(std::move(value)));
  }
  // The application's command handler for page messages.
  virtual void set_command_handler(CommandHandler handler) = 0;
  // The updater role.
  virtual void add_updater() = 0;
  // The set-up step, called once when the application is ready.
  virtual void set_setup(SetupHandler handler) = 0;

  // Builds the application from the registrations and the package, or returns the platform's error.
  virtual core::Result<App*> build(AppContext context) = 0;

  // Runs the loop on the calling (main) thread until the application ends; returns the exit status.
  virtual int run(RunEventHandler handler) = 0;
};

}  // namespace larkspin::platform
