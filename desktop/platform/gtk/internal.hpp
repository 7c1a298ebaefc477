// Types shared by the files of the GTK backend.
#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/application.hpp"
#include "platform/gtk/gobject.hpp"

namespace larkspin::platform::gtk {

class GtkApp;

// Shows the page's alert, confirm and prompt as dialogs titled with the application's name.
void connect_script_dialogs(WebKitWebView* view, std::vector<SignalConnection>& signals);

class GtkWebView final : public WebView {
 public:
  GtkWebView(GtkApp& app, std::string window_label, WebViewHandlers handlers, WebKitWebContext* context,
             const std::vector<std::string>& init_scripts, const std::vector<std::string>& channel_scripts,
             const EngineSettings& engine);
  ~GtkWebView() override;

  std::string url() const override;
  void evaluate_script(std::string_view script) override;
  void load_url(const std::string& url) override { load(url); }

  GtkWidget* widget() const { return GTK_WIDGET(m_view.get()); }
  WebKitWebView* view() const { return m_view.get(); }
  void load(const std::string& uri);
  // Asks the download handler about a download of this view; true allows it.
  bool decide_download(DownloadRequest& request);
  // Hears whether the page shown is dark (its root's colour scheme) whenever that changes.
  void on_color_scheme(std::function<void(bool dark)> handler) { m_on_color_scheme = std::move(handler); }

 private:
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision*, WebKitPolicyDecisionType, gpointer);
  static void on_load_changed(WebKitWebView*, WebKitLoadEvent, gpointer);
  static void on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason, gpointer);
  static gboolean on_script_message(WebKitUserContentManager*, JSCValue*, WebKitScriptMessageReply*,
                                    gpointer);
  static void on_color_scheme_message(WebKitUserContentManager*, WebKitJavascriptResult*, gpointer);
  static void on_uri_changed(GObject*, GParamSpec*, gpointer);
  static gboolean on_button_press(GtkWidget*, GdkEvent*, gpointer);
  // Takes the engine's tooltip off the screen.
  void hide_tooltip();

  GtkApp& m_app;
  std::string m_window_label;
  WebViewHandlers m_handlers;
  ObjectRef<WebKitUserContentManager> m_content;
  ObjectRef<WebKitWebView> m_view;
  std::function<void(bool dark)> m_on_color_scheme;
  std::vector<SignalConnection> m_signals;
};

class GtkWindowImpl final : public Window {
 public:
  GtkWindowImpl(GtkApp& app, const WindowSpec& spec, WebViewHandlers handlers, WebKitWebContext* context);
  ~GtkWindowImpl() override;

  std::string label() const override { return m_label; }
  Status show() override;
  Status unminimize() override;
  Status set_focus() override;
  Status hide() override;
  bool is_visible() const override;
  void on_event(WindowEventHandler handler) override { m_handler = std::move(handler); }
  WebView& web_view() override { return *m_web_view; }
  void show_message(WindowMessage message) override;

  GtkWindow* gtk_window() const { return GTK_WINDOW(m_window.get()); }
  // Rebuilds the window's menu bar from `spec`.
  void install_menu_bar(const MenuBarSpec& spec);

 private:
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer);
  static void on_menu_item(GtkMenuItem*, gpointer);
  static void on_message_response(GtkDialog*, gint, gpointer);
  void run_menu_action(MenuAction action);
  // Gives the window's own parts (its background, the menu bar and its menus) the toolkit's dark variant
  // of the theme, or takes it away again, to match the page.
  void style_native_parts();

  GtkApp& m_app;
  std::string m_label;
  ObjectRef<GtkWidget> m_window;
  ObjectRef<GtkAccelGroup> m_accelerators;  // the menu items' shortcuts, added to the window
  GtkWidget* m_box = nullptr;               // owned by the window
  GtkWidget* m_menu_bar = nullptr;          // owned by the box
  std::unique_ptr<GtkWebView> m_web_view;
  WindowEventHandler m_handler;
  std::vector<SignalConnection> m_signals;
  // The menu actions of the installed menu bar, kept alive for its items' callbacks.
  std::vector<std::unique_ptr<std::pair<GtkWindowImpl*, MenuAction>>> m_menu_actions;
  // Declared after the data they point at, so they are disconnected first.
  std::vector<SignalConnection> m_menu_signals;
  AboutData m_about;
  bool m_fullscreen = false;
  bool m_dark = false;
  bool m_right_to_left = false;
  GtkStyleProvider* m_dark_theme = nullptr;  // the theme's dark variant as applied, owned by GTK
  // The message shown now, if any (owned by the window, destroyed with it or on its answer).
  GtkWidget* m_message = nullptr;
  std::unique_ptr<WindowMessage> m_message_spec;
  std::vector<SignalConnection> m_message_signals;
};

class GtkMenuBarImpl final : public MenuBar {
 public:
  explicit GtkMenuBarImpl(GtkApp& app) : m_app(app) {}
  Status set(const MenuBarSpec& spec) override;
  const std::optional<MenuBarSpec>& current() const { return m_spec; }

 private:
  GtkApp& m_app;
  std::optional<MenuBarSpec> m_spec;
};

// The tray item: a StatusNotifierItem of our own on the session bus, with its menu exported as
// com.canonical.dbusmenu, so that a left click reaches the shell (Activate) (tray_gtk.cpp). While no
// StatusNotifierWatcher is on the bus, a GtkStatusIcon (XEmbed tray) stands in (tray_status_icon_gtk.cpp).
class GtkTrayIcon final : public TrayIcon {
 public:
  explicit GtkTrayIcon(TraySpec spec);
  ~GtkTrayIcon() override;
  std::string id() const override { return m_spec.id; }
  Status set_tooltip(const std::string& text) override;
  Status set_menu(const std::vector<TrayMenuItem>& items) override;

 private:
  static void on_item_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant*, GDBusMethodInvocation*, gpointer);
  static GVariant* on_item_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GError**, gpointer);
  static void on_menu_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                             GVariant*, GDBusMethodInvocation*, gpointer);
  static GVariant* on_menu_property(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                    GError**, gpointer);
  static void on_watcher_appeared(GDBusConnection*, const gchar*, const gchar*, gpointer);
  static void on_watcher_vanished(GDBusConnection*, const gchar*, gpointer);
  static void on_status_icon_activate(GtkStatusIcon*, gpointer);
  static void on_status_icon_popup(GtkStatusIcon*, guint, guint, gpointer);
  static void on_fallback_item(GtkMenuItem*, gpointer);

  GVariant* icon_pixmaps() const;
  GVariant* menu_layout() const;
  void emit_item_signal(const char* name);
  void register_with_watcher();
  void show_fallback(bool shown);
  void rebuild_fallback_menu();
  void select(int item_index);

  // The tooltip changed: the fallback icon's part.
  void update_fallback_tooltip();
  // Destroyed in the reverse order: the fallback's connections before its icon and menu, the watch and the
  // exported objects before the bus.
  TraySpec m_spec;
  ObjectRef<GDBusConnection> m_bus;
  BusObject m_item_object;
  BusObject m_menu_object;
  NameWatch m_watch;
  guint m_revision = 1;
  ObjectRef<GtkStatusIcon> m_status_icon;
  std::vector<SignalConnection> m_status_icon_signals;
  ObjectRef<GtkWidget> m_fallback_menu;
  std::vector<std::unique_ptr<std::pair<GtkTrayIcon*, int>>> m_fallback_items;
  std::vector<SignalConnection> m_fallback_item_signals;
};

class GtkOpener final : public Opener {
 public:
  Status open_url(const std::string& url) override;
};

// Builder and application handle in one.
class GtkApp final : public AppBuilder, public App {
 public:
  GtkApp();
  ~GtkApp() override;

  // AppBuilder
  void add_single_instance(SecondInstanceHandler handler) override;
  void add_deep_links() override;
  void add_notifications(NotificationClickHandler on_click) override {
    m_notification_click_handler = std::move(on_click);
  }
  void add_opener() override {}
  void manage_any(std::type_index type, std::shared_ptr<void> value) override;
  void set_command_handler(CommandHandler handler) override { m_command_handler = std::move(handler); }
  void add_updater() override {}
  void set_setup(SetupHandler handler) override { m_setup = std::move(handler); }
  core::Result<App*> build(AppContext context) override;
  int run(RunEventHandler handler) override;

  // App
  void* state_any(std::type_index type) override;
  core::Result<std::filesystem::path> app_data_dir() override;
  std::optional<std::filesystem::path> downloads_dir() override;
  std::vector<std::string> preferred_languages() override;
  std::optional<std::vector<std::string>> launch_urls() override;
  void listen_deep_links(DeepLinkHandler handler) override { m_deep_link_handler = std::move(handler); }
  Window* window(std::string_view label) override;
  GraphicsFacts graphics() override;
  MenuBar& menu_bar() override { return m_menu_bar; }
  TrayIcon* tray(std::string_view id) override;
  Opener& opener() override { return m_opener; }
  const AppContext& app_context() const override { return m_context; }
  Status show_notification(const Notification& notification) override;
  Status set_badge_count(std::optional<std::uint32_t> count) override;
  Status exit(int status) override;
  void post_to_main(std::function<void()> task) override;

  // For the backend's own objects.
  void handle_script_message(const std::string& window_label, std::string json, Reply reply);
  const AppContext& context() const { return m_context; }
  void for_each_window(const std::function<void(GtkWindowImpl&)>& f);
  void quit_from_menu();

 protected:
  // Builds the window, starts loading `address` and shows the window, in that order.
  core::Result<Window*> create_window_impl(const WindowSpec& spec, const std::string& address,
                                           WebViewHandlers handlers) override;
  core::Result<TrayIcon*> create_tray_impl(TraySpec spec) override;

 private:
  static void on_startup(GApplication*, gpointer);
  static void on_activate(GApplication*, gpointer);
  static void on_shutdown(GApplication*, gpointer);
  static int on_command_line(GApplication*, GApplicationCommandLine*, gpointer);
  static void on_scheme_request(WebKitURISchemeRequest*, gpointer);
  static gboolean on_terminate_signal(gpointer);
  static void on_download_started(WebKitWebContext*, WebKitDownload*, gpointer);
  static gboolean on_decide_destination(WebKitDownload*, gchar*, gpointer);

  // A Notify call on its way: the target to keep with the id the server answers.
  struct PendingNotify {
    GtkApp* app;
    std::string target;
  };
  static void on_notify_reply(GObject*, GAsyncResult*, gpointer);
  static void on_notification_signal(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar*,
                                     GVariant*, gpointer);

  void report(RunEvent event);
  // Subscribes to the notification server's ActionInvoked and NotificationClosed, once.
  void listen_to_notifications(GDBusConnection* bus);
  // The session bus of the application, or null when there is none.
  GDBusConnection* session_bus();
  std::vector<std::string> deep_link_args(const std::vector<std::string>& args) const;

  AppContext m_context;
  std::vector<std::string> m_argv;
  ObjectRef<GtkApplication> m_app;
  WebKitWebContext* m_web_context = nullptr;  // the default context, owned by WebKit
  std::map<std::type_index, std::shared_ptr<void>> m_states;
  SecondInstanceHandler m_second_instance;
  DeepLinkHandler m_deep_link_handler;
  CommandHandler m_command_handler;
  SetupHandler m_setup;
  RunEventHandler m_run_handler;
  NotificationClickHandler m_notification_click_handler;
  bool m_single_instance = false;
  bool m_deep_links = false;
  bool m_built = false;
  int m_exit_status = 0;
  std::map<std::string, std::unique_ptr<GtkWindowImpl>, std::less<>> m_windows;
  std::map<std::string, std::unique_ptr<GtkTrayIcon>, std::less<>> m_trays;
  GtkMenuBarImpl m_menu_bar{*this};
  GtkOpener m_opener;
  std::vector<SignalConnection> m_signals;
  std::vector<Source> m_sources;
  // The notifications this process was given, oldest first: the server's id for it, the unique bus name
  // of the server that gave it, and the target it was shown with; only that server's ActionInvoked for
  // that id counts as a click on it.
  struct SentNotification {
    guint32 id;
    std::string server;
    std::string target;
  };
  std::deque<SentNotification> m_notifications;
  std::vector<BusSignal> m_notification_signals;
};

}  // namespace larkspin::platform::gtk
