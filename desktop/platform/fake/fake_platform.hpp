// The in-memory backend that the shell's unit tests drive: it keeps real state (windows, tray, menu bar,
// managed values) and records every call in order as a short text in `calls`.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/application.hpp"

namespace larkspin::platform::fake {

class FakePlatform;

class FakeWebView final : public WebView {
 public:
  explicit FakeWebView(FakePlatform& platform) : m_platform(platform) {}
  std::string url() const override { return m_url; }
  void evaluate_script(std::string_view script) override;
  void load_url(const std::string& url) override;

  std::string m_url;
  std::vector<std::string> scripts;
  std::vector<std::string> loads;

 private:
  FakePlatform& m_platform;
};

class FakeWindow final : public Window {
 public:
  FakeWindow(FakePlatform& platform, WindowSpec spec, WebViewHandlers handlers);

  std::string label() const override { return spec.label; }
  Status show() override;
  Status unminimize() override;
  Status set_focus() override;
  Status hide() override;
  bool is_visible() const override { return visible; }
  void on_event(WindowEventHandler handler) override;
  WebView& web_view() override { return view; }
  void show_message(WindowMessage message) override;

  // Delivers one event to the handler as the platform would; returns it (to see whether a close was refused).
  WindowEvent fire(WindowEventKind kind);

  WindowSpec spec;
  WebViewHandlers handlers;
  WindowEventHandler handler;
  FakeWebView view;
  bool visible = true;
  bool minimized = false;
  bool focused = false;
  // Every message shown, in order.
  std::vector<WindowMessage> messages;
  // When set, show / unminimize / set_focus / hide fail with this text (the state still changes).
  std::optional<std::string> fail_requests;

 private:
  Status request(const char* what);
  FakePlatform& m_platform;
};

class FakeTray final : public TrayIcon {
 public:
  FakeTray(FakePlatform& platform, TraySpec tray_spec) : spec(std::move(tray_spec)), m_platform(platform) {}
  std::string id() const override { return spec.id; }
  Status set_tooltip(const std::string& text) override;
  Status set_menu(const std::vector<TrayMenuItem>& items) override;

  TraySpec spec;

 private:
  FakePlatform& m_platform;
};

class FakeMenuBar final : public MenuBar {
 public:
  explicit FakeMenuBar(FakePlatform& platform) : m_platform(platform) {}
  Status set(const MenuBarSpec& spec) override;

  std::optional<MenuBarSpec> installed;
  std::optional<std::string> fail_with;

 private:
  FakePlatform& m_platform;
};

class FakeOpener final : public Opener {
 public:
  explicit FakeOpener(FakePlatform& platform) : m_platform(platform) {}
  Status open_url(const std::string& url) override;

  std::vector<std::string> opened;
  std::optional<std::string> fail_with;

 private:
  FakePlatform& m_platform;
};

// What a fake reply received.
struct ReplyRecord {
  std::optional<std::string> resolved;
  std::optional<std::string> rejected;
};

class FakePlatform final : public AppBuilder, public App {
 public:
  FakePlatform();
  ~FakePlatform() override;

  // --- AppBuilder
  void add_single_instance(SecondInstanceHandler handler) override;
  void add_deep_links() override;
  void add_notifications(NotificationClickHandler on_click) override;
  void add_opener() override;
  void manage_any(std::type_index type, std::shared_ptr<void> value) override;
  void set_command_handler(CommandHandler handler) override;
  void add_updater() override;
  void set_setup(SetupHandler handler) override;
  core::Result<App*> build(AppContext context) override;
  // Runs set-up, reports Ready and returns at once with the status given to exit() (0 when none).
  int run(RunEventHandler handler) override;

  // --- App
  void* state_any(std::type_index type) override;
  core::Result<std::filesystem::path> app_data_dir() override;
  std::optional<std::filesystem::path> downloads_dir() override;
  std::vector<std::string> preferred_languages() override;
  std::optional<std::vector<std::string>> launch_urls() override;
  void listen_deep_links(DeepLinkHandler handler) override;
  Window* window(std::string_view label) override;
  GraphicsFacts graphics() override { return graphics_facts; }
  MenuBar& menu_bar() override { return menu; }
  TrayIcon* tray(std::string_view id) override;
  Opener& opener() override { return open; }
  // The built context, or `default_context` before build().
  const AppContext& app_context() const override { return context ? *context : default_context; }
  Status show_notification(const Notification& notification) override;
  Status set_badge_count(std::optional<std::uint32_t> count) override;
  Status exit(int status) override;
  void post_to_main(std::function<void()> task) override;

  // --- driving the fake from a test
  void record(std::string call) { calls.push_back(std::move(call)); }
  // The calls recorded so far whose text starts with `prefix`.
  std::vector<std::string> calls_starting(std::string_view prefix) const;
  void fire_run_event(RunEvent event);
  // A click on the `index`th notification requested (in order), as the notification server reports it.
  void click_notification(std::size_t index);
  // A second launch with these arguments, as the single-instance role reports it.
  void second_launch(const std::vector<std::string>& args, const std::string& cwd);
  // The system opens these deep-link URLs while the application runs.
  void open_urls(const std::vector<std::string>& urls);
  // The page posts `json`; returns what the reply received.
  ReplyRecord post_message(const std::string& window_label, const std::string& json);
  // The same, for answers that come later (task commands): the record fills in when the reply is given.
  std::shared_ptr<ReplyRecord> post_message_later(const std::string& window_label, const std::string& json);
  // Runs the tasks posted to the main thread so far.
  void run_posted_tasks();
  FakeWindow* fake_window(std::string_view label);
  FakeTray* fake_tray(std::string_view id);

  std::vector<std::string> calls;
  core::Result<std::filesystem::path> data_dir = core::fail("no data directory in this test");
  std::vector<std::string> languages;
  // A machine with one hardware GPU unless a test says otherwise.
  GraphicsFacts graphics_facts{{"i915"}};
  std::optional<std::vector<std::string>> launch_list;
  std::optional<std::string> fail_window_with;
  std::optional<std::string> fail_tray_with;
  std::optional<std::string> fail_build_with;
  std::optional<int> exit_status;
  std::optional<std::string> fail_exit_with;
  std::optional<AppContext> context;
  AppContext default_context{"app.tidewren.desktop", "Tidewren", "0.1.33", "larkspin", {}, {}, {"tidewren"}};
  std::optional<std::filesystem::path> downloads;  // the downloads folder; none by default
  std::vector<Notification> notifications;         // every notification requested, in order
  std::optional<std::string> fail_notification_with;
  std::vector<std::optional<std::uint32_t>> badges;  // every badge request, in order
  std::optional<std::string> fail_badge_with;
  std::optional<Status> setup_result;
  FakeMenuBar menu{*this};
  FakeOpener open{*this};

  SecondInstanceHandler second_instance_handler;
  DeepLinkHandler deep_link_handler;
  CommandHandler command_handler;
  SetupHandler setup_handler;
  RunEventHandler run_handler;
  NotificationClickHandler notification_click_handler;

 protected:
  // Record "create_window LABEL" / "create_tray ID", then fail with fail_window_with / fail_tray_with when
  // set. The view stands at `address`, as if it had loaded it.
  core::Result<Window*> create_window_impl(const WindowSpec& spec, const std::string& address,
                                           WebViewHandlers handlers) override;
  core::Result<TrayIcon*> create_tray_impl(TraySpec spec) override;

 private:
  std::map<std::type_index, std::shared_ptr<void>> m_states;
  std::map<std::string, std::unique_ptr<FakeWindow>, std::less<>> m_windows;
  std::map<std::string, std::unique_ptr<FakeTray>, std::less<>> m_trays;
  std::mutex m_posted_mutex;
  std::vector<std::function<void()>> m_posted;
};

}  // namespace larkspin::platform::fake
