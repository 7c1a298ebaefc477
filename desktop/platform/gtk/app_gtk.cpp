// GtkApplication as builder, application handle and run loop.
//
// pkg-config: gtk+-3.0 webkit2gtk-4.1
#include <glib-unix.h>

#include <algorithm>
#include <cstdlib>

#include "log/log.hpp"
#include "platform/downloads_folder.hpp"
#include "platform/gtk/backend.hpp"
#include "platform/gtk/internal.hpp"
#include "platform/locale_env.hpp"
#include "process/own_arguments.hpp"

namespace larkspin::platform::gtk {

namespace {

// The process's own arguments, argv[0] first (never empty).
std::vector<std::string> read_own_arguments() {
  std::vector<std::string> args = desktop::own_arguments();
  // launch_urls skips argv[0] with begin() + 1, which would step past the end of an empty list.
  if (args.empty()) args.push_back("larkspin");
  return args;
}

constexpr const char* NOTIFICATIONS_NAME = "org.freedesktop.Notifications";
constexpr const char* NOTIFICATIONS_PATH = "/org/freedesktop/Notifications";
constexpr std::size_t MAX_REMEMBERED_NOTIFICATIONS = 64;

bool starts_with_scheme(std::string_view text, std::string_view scheme) {
  if (text.size() <= scheme.size() || text[scheme.size()] != ':') return false;
  for (std::size_t i = 0; i < scheme.size(); ++i) {
    if (g_ascii_tolower(text[i]) != g_ascii_tolower(scheme[i])) return false;
  }
  return true;
}

// Removing the source makes the task run once; GLib then calls delete_posted_task, which frees it.
// The same happens to a task whose source is destroyed before it ran.
gboolean run_posted_task(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  return G_SOURCE_REMOVE;
}

void delete_posted_task(gpointer data) { delete static_cast<std::function<void()>*>(data); }

}  // namespace

GtkApp::GtkApp() : m_argv(read_own_arguments()) {}

// Callbacks carry a bare pointer to this object, so the signal connections and sources go first;
// the windows and trays are destroyed once those can no longer call in.
GtkApp::~GtkApp() {
  m_notification_signals.clear();
  m_signals.clear();
  m_sources.clear();
  m_windows.clear();
  m_trays.clear();
}

// build reads this flag when it picks the application flags, so the call has to come before build.
void GtkApp::add_single_instance(SecondInstanceHandler handler) {
  m_single_instance = true;
  m_second_instance = std::move(handler);
}

void GtkApp::add_deep_links() { m_deep_links = true; }

void GtkApp::manage_any(std::type_index type, std::shared_ptr<void> value) {
  // A second value of the same type stops the process rather than replacing the first, because
  // state_any hands out raw pointers into the stored value.
  if (m_states.count(type) != 0) {
    desktop::log_line(std::string("state for type ") + type.name() + " is already managed");
    std::abort();
  }
  m_states.emplace(type, std::move(value));
}

void* GtkApp::state_any(std::type_index type) {
  auto it = m_states.find(type);
  // A missing type is treated as a programming error: callers get no null to check for, the
  // process aborts with the type's name in the log.
  if (it == m_states.end()) {
    desktop::log_line(std::string("state for type ") + type.name() + " is not managed");
    std::abort();
  }
  return it->second.get();
}

core::Result<App*> GtkApp::build(AppContext context) {
  if (m_built) return core::fail(std::string("the application is already built"));
  // GApplication accepts only well-formed ids, so a bad one is turned into an error here before
  // GTK sees it. The id later serves as the data folder name and in the badge's D-Bus path too.
  if (!g_application_id_is_valid(context.identifier.c_str())) {
    return core::fail("invalid application id \"" + context.identifier + "\"");
  }
  m_context = std::move(context);
  GApplicationFlags flags = G_APPLICATION_HANDLES_COMMAND_LINE;
  // Without the single-instance role each launch runs as its own primary instance. No remote
  // command line then reaches on_command_line, so neither the second-instance handler nor the
  // deep-link handler is called from there.
  if (!m_single_instance) flags = GApplicationFlags(flags | G_APPLICATION_NON_UNIQUE);
  m_app = ObjectRef<GtkApplication>::adopt(gtk_application_new(m_context.identifier.c_str(), flags));
  if (!m_app) return core::fail(std::string("gtk_application_new failed"));
  // The window class is the application id, as the desktop entry's StartupWMClass expects.
  g_set_prgname(m_context.identifier.c_str());
  g_set_application_name(m_context.product_name.c_str());
  m_signals.emplace_back(m_app.get(), "startup", G_CALLBACK(on_startup), this);
  m_signals.emplace_back(m_app.get(), "activate", G_CALLBACK(on_activate), this);
  m_signals.emplace_back(m_app.get(), "shutdown", G_CALLBACK(on_shutdown), this);
  m_signals.emplace_back(m_app.get(), "command-line", G_CALLBACK(on_command_line), this);
  // Set only on success, so a build that failed can be tried again.
  m_built = true;
  return static_cast<App*>(this);
}

// Blocks until the application quits. Start-up, set-up and the run events all happen inside
// g_application_run, so the handler is stored before it.
int GtkApp::run(RunEventHandler handler) {
  m_run_handler = std::move(handler);
  std::vector<char*> argv;
  // The pointers lead into m_argv's own strings, which stay in place during the run. The closing
  // null is not counted in the argc passed below.
  for (std::string& arg : m_argv) argv.push_back(arg.data());
  argv.push_back(nullptr);
  int status = g_application_run(G_APPLICATION(m_app.get()), static_cast<int>(m_argv.size()), argv.data());
  // Windows and trays go before GTK does.
  m_windows.clear();
  m_trays.clear();
  // A non-zero status given to exit() wins; otherwise GApplication's own status is returned.
  // exit(3) yields 3, while exit(0) leaves the choice to `status`.
  return m_exit_status != 0 ? m_exit_status : status;
}

void GtkApp::report(RunEvent event) {
  if (m_run_handler) m_run_handler(*this, event);
}

// Runs once, in the primary instance, before any command line is handled. The web context and the
// scheme are prepared before set-up, because set-up may create windows, and those need both:
// create_window_impl refuses while m_web_context is null.
void GtkApp::on_startup(GApplication*, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  self->m_web_context = webkit_web_context_get_default();
  const char* scheme = self->m_context.scheme.c_str();
  webkit_web_context_register_uri_scheme(self->m_web_context, scheme, on_scheme_request, self, nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(self->m_web_context);
  // Secure, so that secure-context APIs (crypto.randomUUID and others) work on the page.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  self->m_signals.emplace_back(self->m_web_context, "download-started", G_CALLBACK(on_download_started),
                               self);
  // A termination request from the session is an orderly exit.
  self->m_sources.emplace_back(g_unix_signal_add(SIGTERM, on_terminate_signal, self));
  self->m_sources.emplace_back(g_unix_signal_add(SIGINT, on_terminate_signal, self));

  if (self->m_setup) {
    Status status = self->m_setup(*self);
    if (!status) {
      // Aborts instead of quitting, so a failed set-up never reports Ready and no Exit event
      // follows it.
      desktop::log_line("set-up failed: " + status.error());
      std::abort();
    }
  }
  self->report(RunEvent::Ready);
}

// With G_APPLICATION_HANDLES_COMMAND_LINE an ordinary launch emits "command-line" instead of
// "activate", so the first start does not show up as a Reopen.
void GtkApp::on_activate(GApplication*, gpointer data) {
  static_cast<GtkApp*>(data)->report(RunEvent::Reopen);
}

void GtkApp::on_shutdown(GApplication*, gpointer data) { static_cast<GtkApp*>(data)->report(RunEvent::Exit); }

gboolean GtkApp::on_terminate_signal(gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  // Reported before the quit, while windows and state still exist; the Exit event follows from
  // "shutdown" once the main loop has ended.
  self->report(RunEvent::ExitRequested);
  g_application_quit(G_APPLICATION(self->m_app.get()));
  // The source stays installed because m_sources still holds it and drops it in the destructor.
  return G_SOURCE_CONTINUE;
}

// Runs in the primary instance, also for launches made by another process. The returned 0 becomes
// the exit status of the launching process.
int GtkApp::on_command_line(GApplication*, GApplicationCommandLine* command_line, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  // The first launch's own arguments were read at start; only a second launch is handled here.
  if (!g_application_command_line_get_is_remote(command_line)) return 0;
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args;
  // Starts at 1 to leave out the program name, as launch_urls does for the first launch.
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  std::string cwd_text = cwd != nullptr ? cwd : "";
  std::vector<std::string> urls = self->deep_link_args(args);
  if (self->m_deep_links && self->m_deep_link_handler && !urls.empty())
    self->m_deep_link_handler(*self, urls);
  if (self->m_second_instance) self->m_second_instance(*self, args, cwd_text);
  return 0;
}

std::vector<std::string> GtkApp::deep_link_args(const std::vector<std::string>& args) const {
  std::vector<std::string> urls;
  for (const std::string& arg : args) {
    for (const std::string& scheme : m_context.deep_link_schemes) {
      if (starts_with_scheme(arg, scheme)) {
        urls.push_back(arg);
        // One match is enough: without the break, an argument that fits two listed schemes would
        // be returned twice.
        break;
      }
    }
  }
  return urls;
}

// Answers a page request on the application's own scheme by calling the context's serve function
// and finishing the request in the same call, so a slow serve holds up the main thread.
void GtkApp::on_scheme_request(WebKitURISchemeRequest* request, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  const gchar* uri = webkit_uri_scheme_request_get_uri(request);
  SchemeResponse answer = self->m_context.serve(uri != nullptr ? uri : "");
  // The body moves to the heap so that GBytes can use its memory without a copy. The string is
  // deleted when the last reference to the bytes goes, which may be well after this method
  // returns.
  auto* body = new std::string(std::move(answer.body));
  GBytes* bytes = g_bytes_new_with_free_func(
      body->data(), body->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, body);
  gsize size = g_bytes_get_size(bytes);
  auto stream = ObjectRef<GInputStream>::adopt(g_memory_input_stream_new_from_bytes(bytes));
  // The stream keeps its own reference to the bytes, so the local one is dropped here; the size
  // was read beforehand.
  g_bytes_unref(bytes);
  auto response = ObjectRef<WebKitURISchemeResponse>::adopt(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(size)));
  stream.reset();
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(answer.status), nullptr);
  if (!answer.content_type.empty()) {
    webkit_uri_scheme_response_set_content_type(response.get(), answer.content_type.c_str());
  }
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  if (!answer.content_type.empty())
    soup_message_headers_replace(headers, "Content-Type", answer.content_type.c_str());
  // Appending keeps headers that repeat a name, where replacing would leave only the last one.
  for (const auto& [name, value] : answer.headers)
    soup_message_headers_append(headers, name.c_str(), value.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void GtkApp::on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer data) {
  // The handler's data is the application, which outlives every download, and the connection ends with the
  // download itself: nothing has to hold it.
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), data);
}

// Finds the window whose web view started the download and lets that view decide. A download that
// belongs to no known window is cancelled. Both outcomes return TRUE, which tells WebKit that the
// signal is handled.
gboolean GtkApp::on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  WebKitWebView* view = webkit_download_get_web_view(download);
  WebKitURIRequest* request = webkit_download_get_request(download);
  DownloadRequest wanted{request != nullptr ? webkit_uri_request_get_uri(request) : "",
                         suggested != nullptr ? suggested : ""};
  bool allowed = false;
  for (auto& [label, window] : self->m_windows) {
    auto& web = static_cast<GtkWebView&>(window->web_view());
    if (web.view() == view) {
      allowed = web.decide_download(wanted);
      break;
    }
  }
  if (!allowed) {
    webkit_download_cancel(download);
    return TRUE;
  }
  auto file = ObjectRef<GFile>::adopt(g_file_new_for_path(wanted.destination.c_str()));
  gchar* uri = g_file_get_uri(file.get());
  webkit_download_set_destination(download, uri);
  g_free(uri);
  return TRUE;
}

// Only composes the path, for example ~/.local/share/app.tidewren.desktop, and creates nothing.
// The identifier comes from the context, so the result is meaningful only after build.
core::Result<std::filesystem::path> GtkApp::app_data_dir() {
  const gchar* data = g_get_user_data_dir();
  if (data == nullptr || *data == '\0') return core::fail(std::string("the XDG data directory is unknown"));
  return std::filesystem::path(data) / m_context.identifier;
}

std::optional<std::filesystem::path> GtkApp::downloads_dir() {
  return downloads_folder(g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD), g_get_home_dir());
}

std::vector<std::string> GtkApp::preferred_languages() {
  return preferred_languages_from_env([](const char* name) { return std::getenv(name); });
}

std::optional<std::vector<std::string>> GtkApp::launch_urls() {
  // No value means that deep links were not enabled; an empty list means they are, but this launch
  // carried none.
  if (!m_deep_links) return std::nullopt;
  return deep_link_args(std::vector<std::string>(m_argv.begin() + 1, m_argv.end()));
}

// The pointer is borrowed: m_windows owns the window, and clearing the map at the end of run
// destroys it.
Window* GtkApp::window(std::string_view label) {
  auto it = m_windows.find(label);
  return it == m_windows.end() ? nullptr : it->second.get();
}

// The callback must not remove the window it is given, since the loop still stands on that entry.
void GtkApp::for_each_window(const std::function<void(GtkWindowImpl&)>& f) {
  for (auto& [label, window] : m_windows) f(*window);
}

core::Result<Window*> GtkApp::create_window_impl(const WindowSpec& spec, const std::string& address,
                                                 WebViewHandlers handlers) {
  if (m_web_context == nullptr) return core::fail(std::string("the application is not running"));
  auto window = std::make_unique<GtkWindowImpl>(*this, spec, std::move(handlers), m_web_context);
  GtkWindowImpl* raw = window.get();
  m_windows.emplace(spec.label, std::move(window));
  // A menu bar set earlier is installed here, so that windows created later carry it too.
  if (m_menu_bar.current()) raw->install_menu_bar(*m_menu_bar.current());
  // GtkApplication keeps running while it has a window, so this also keeps the main loop alive
  // after the first command line is handled.
  gtk_application_add_window(m_app.get(), raw->gtk_window());
  // The load first: it starts the engine's network and web processes, and showing the window then sets up
  // the engine's display in this process (its GL, some tenths of a second without a GPU) while those start,
  // rather than before them.
  static_cast<GtkWebView&>(raw->web_view()).load(address);
  gtk_widget_show_all(GTK_WIDGET(raw->gtk_window()));
  return static_cast<Window*>(raw);
}

core::Result<TrayIcon*> GtkApp::create_tray_impl(TraySpec spec) {
  // The id is copied first because the next line moves the spec away.
  std::string id = spec.id;
  auto icon = std::make_unique<GtkTrayIcon>(std::move(spec));
  TrayIcon* raw = icon.get();
  m_trays.emplace(id, std::move(icon));
  return raw;
}

TrayIcon* GtkApp::tray(std::string_view id) {
  auto it = m_trays.find(id);
  return it == m_trays.end() ? nullptr : it->second.get();
}

// Only asks the main loop to stop and returns at once; run picks up the stored status after the
// loop has ended. Unlike a termination signal, this reports no ExitRequested.
Status GtkApp::exit(int status) {
  if (!m_app) return core::fail("the application is not built");
  m_exit_status = status;
  g_application_quit(G_APPLICATION(m_app.get()));
  return core::Done{};
}

// Leaves m_exit_status as it is, so quitting from the menu ends with whatever status was set
// before.
void GtkApp::quit_from_menu() {
  if (m_app) g_application_quit(G_APPLICATION(m_app.get()));
}

void GtkApp::post_to_main(std::function<void()> task) {
  // GLib allows adding a source from any thread, and the task runs later on the main loop, even
  // when posted from the main thread itself. Default priority puts it ahead of ordinary idle work,
  // and tasks of equal priority run in the order they were posted.
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted_task, new std::function<void()>(std::move(task)),
                  delete_posted_task);
}

void GtkApp::handle_script_message(const std::string& window_label, std::string json, Reply reply) {
  if (!m_command_handler) {
    // The page is still waiting for an answer, so the reply is rejected rather than dropped.
    reply.reject("no command handler");
    return;
  }
  m_command_handler(*this, Invocation{window_label, std::move(json), std::move(reply)});
}

GDBusConnection* GtkApp::session_bus() {
  if (m_app) {
    // GApplication has a connection only once it is registered and a bus was found; before that
    // callers get null and report "no session bus". The connection is borrowed and must not be
    // released.
    if (GDBusConnection* bus = g_application_get_dbus_connection(G_APPLICATION(m_app.get()))) return bus;
  }
  return nullptr;
}

// freedesktop notifications: one Notify call with the application's name, the title, the body, the
// action "default" (what a click on the notification does on most servers) and the hint "desktop-entry"
// naming the application's desktop entry. The server's answer, the notification's id, is kept with the
// unique name of the server that gave it, so that its ActionInvoked can be told from anyone else's.
Status GtkApp::show_notification(const Notification& notification) {
  GDBusConnection* bus = session_bus();
  if (bus == nullptr) return core::fail("no session bus");
  // Subscribes before sending, so that a signal following quickly on the call is not missed.
  listen_to_notifications(bus);
  // Actions come in pairs of key and label; the null ends the array for the "^as" format below.
  const gchar* actions[] = {"default", notification.open_label.c_str(), nullptr};
  GVariantBuilder hints;
  g_variant_builder_init(&hints, G_VARIANT_TYPE("a{sv}"));
  g_variant_builder_add(&hints, "{sv}", "desktop-entry", g_variant_new_string(m_context.identifier.c_str()));
  auto message = ObjectRef<GDBusMessage>::adopt(
      g_dbus_message_new_method_call(NOTIFICATIONS_NAME, NOTIFICATIONS_PATH, NOTIFICATIONS_NAME, "Notify"));
  // The 0 asks for a new notification instead of replacing one, the empty string names no icon,
  // and -1 leaves the timeout to the server. g_variant_new also consumes the hints builder, so it
  // needs no clearing.
  g_dbus_message_set_body(message.get(), g_variant_new("(susss^asa{sv}i)", m_context.product_name.c_str(), 0u,
                                                       "", notification.title.c_str(),
                                                       notification.body.c_str(), actions, &hints, -1));
  // The application outlives every call it makes on its own bus; a failed call only leaves no id. The
  // target waits for the id in the call's own data.
  g_dbus_connection_send_message_with_reply(bus, message.get(), G_DBUS_SEND_MESSAGE_FLAGS_NONE, -1, nullptr,
                                            nullptr, on_notify_reply,
                                            new PendingNotify{this, notification.target});
  // Done means that the call was sent, not that the notification was shown; a later failure is not
  // reported to the caller.
  return core::Done{};
}

void GtkApp::on_notify_reply(GObject* source, GAsyncResult* result, gpointer data) {
  // Owns the data allocated in show_notification, so every early return below frees it.
  std::unique_ptr<PendingNotify> pending(static_cast<PendingNotify*>(data));
  GtkApp* self = pending->app;
  auto reply = ObjectRef<GDBusMessage>::adopt(
      g_dbus_connection_send_message_with_reply_finish(G_DBUS_CONNECTION(source), result, nullptr));
  // This GDBus call delivers an error answer as an ordinary message, so a reply alone does not
  // prove success and its type is checked too.
  if (!reply || g_dbus_message_get_message_type(reply.get()) != G_DBUS_MESSAGE_TYPE_METHOD_RETURN) return;
  GVariant* body = g_dbus_message_get_body(reply.get());
  const gchar* server = g_dbus_message_get_sender(reply.get());
  // The type is checked before unpacking, because g_variant_get requires a value that matches its
  // format.
  if (body == nullptr || server == nullptr || !g_variant_is_of_type(body, G_VARIANT_TYPE("(u)"))) return;
  guint32 id = 0;
  g_variant_get(body, "(u)", &id);
  self->m_notifications.push_back(SentNotification{id, server, std::move(pending->target)});
  // Servers close their notifications sooner or later; a few dozen is more than a screen shows.
  while (self->m_notifications.size() > MAX_REMEMBERED_NOTIFICATIONS) self->m_notifications.pop_front();
}

void GtkApp::listen_to_notifications(GDBusConnection* bus) {
  // Subscribes once, at the first notification; later calls find the list filled. A second
  // subscription would deliver every click twice.
  if (!m_notification_signals.empty()) return;
  for (const char* member : {"ActionInvoked", "NotificationClosed"}) {
    guint id = g_dbus_connection_signal_subscribe(bus, NOTIFICATIONS_NAME, NOTIFICATIONS_NAME, member,
                                                  NOTIFICATIONS_PATH, nullptr, G_DBUS_SIGNAL_FLAGS_NONE,
                                                  on_notification_signal, this, nullptr);
    m_notification_signals.emplace_back(bus, id);
  }
}

void GtkApp::on_notification_signal(GDBusConnection*, const gchar* sender, const gchar*, const gchar*,
                                    const gchar* member, GVariant* parameters, gpointer data) {
  auto* self = static_cast<GtkApp*>(data);
  guint32 id = 0;
  const gchar* key = nullptr;
  bool invoked = g_strcmp0(member, "ActionInvoked") == 0;
  if (invoked && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(us)"))) {
    // "&s" borrows the key from `parameters`, so it is valid only during this callback.
    g_variant_get(parameters, "(u&s)", &id, &key);
  } else if (!invoked && g_variant_is_of_type(parameters, G_VARIANT_TYPE("(uu)"))) {
    g_variant_get(parameters, "(uu)", &id, nullptr);
  } else {
    return;
  }
  auto& sent = self->m_notifications;
  auto ours = std::find_if(sent.begin(), sent.end(), [&](const SentNotification& n) {
    // An id is unique only within one server. If a server at :1.20 gave id 7 and its successor at
    // :1.95 reports 7, the names differ and the signal is ignored.
    return n.id == id && sender != nullptr && n.server == sender;
  });
  if (ours == sent.end()) return;
  if (!invoked) {
    // Only a close forgets the entry; a click leaves it in place until the server reports the
    // close.
    sent.erase(ours);
    return;
  }
  if (g_strcmp0(key, "default") != 0 || !self->m_notification_click_handler) return;
  // The handler may show another notification, which can drop the oldest entry: the target goes first.
  std::string target = ours->target;
  self->m_notification_click_handler(*self, target);
}

// The launcher-entry badge that Linux docks read: the signal Update of com.canonical.Unity.LauncherEntry
// with the desktop entry's URI, the count, and whether the count shows.
Status GtkApp::set_badge_count(std::optional<std::uint32_t> count) {
  GDBusConnection* bus = session_bus();
  if (bus == nullptr) return core::fail("no session bus");
  GVariantBuilder properties;
  g_variant_builder_init(&properties, G_VARIANT_TYPE("a{sv}"));
  // No count sends 0 with count-visible false, which hides the badge. An explicit 0 sends the same
  // number but marks it visible.
  g_variant_builder_add(&properties, "{sv}", "count", g_variant_new_int64(count ? *count : 0));
  g_variant_builder_add(&properties, "{sv}", "count-visible", g_variant_new_boolean(count.has_value()));
  std::string app_uri = "application://" + m_context.identifier + ".desktop";
  std::string path = "/" + m_context.identifier + "/LauncherEntry";
  // D-Bus object paths cannot contain dots, so "/app.tidewren.desktop/LauncherEntry" becomes
  // "/app/tidewren/desktop/LauncherEntry". The URI above keeps its dots, since it names the
  // desktop entry file.
  for (char& c : path) {
    if (c == '.') c = '/';
  }
  GError* error = nullptr;
  // The null destination broadcasts the signal, so success says only that it was sent, even when
  // no dock listens.
  gboolean sent =
      g_dbus_connection_emit_signal(bus, nullptr, path.c_str(), "com.canonical.Unity.LauncherEntry", "Update",
                                    g_variant_new("(sa{sv})", app_uri.c_str(), &properties), &error);
  if (!sent) {
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return core::fail(text);
  }
  return core::Done{};
}

Status GtkOpener::open_url(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    // The message is copied before g_clear_error frees it.
    std::string text = error != nullptr ? error->message : "unknown error";
    g_clear_error(&error);
    return core::fail(text);
  }
  return core::Done{};
}

// Builder and application are one object: build returns a pointer to this same GtkApp, so the
// builder must be kept for as long as that App pointer is used.
std::unique_ptr<AppBuilder> make_builder() { return std::make_unique<GtkApp>(); }

}  // namespace larkspin::platform::gtk
