/*
 * Stands in for a desktop toolkit by keeping in memory what the shell asks for. One FakePlatform
 * object is both the builder and the App that build() returns, and it owns the windows and trays,
 * which hold a reference back to it to log their calls in one shared sequence. Handlers are stored
 * at registration and run only when a driving method such as fire_run_event, open_urls,
 * click_notification or post_message is called. The optional fail_ fields make a call return that
 * error text, in most cases after the call has been logged.
 */
#include "platform/fake/fake_platform.hpp"

#include <cstdlib>
#include <iostream>

namespace larkspin::platform::fake {

namespace {

// Writes the answer into a record shared with whoever posted the message. Reply gives up its sink
// on the first answer, so the shared ownership is what keeps the result readable afterwards.
class FakeReplySink final : public ReplySink {
 public:
  explicit FakeReplySink(std::shared_ptr<ReplyRecord> record) : m_record(std::move(record)) {}
  void resolve(std::string json) override { m_record->resolved = std::move(json); }
  void reject(std::string text) override { m_record->rejected = std::move(text); }

 private:
  std::shared_ptr<ReplyRecord> m_record;
};

}  // namespace

void FakeWebView::evaluate_script(std::string_view script) {
  scripts.emplace_back(script);
  m_platform.record("webview evaluate");
}

void FakeWebView::load_url(const std::string& url) {
  loads.push_back(url);
  m_url = url;
  m_platform.record("webview load");
}

void FakeWindow::show_message(WindowMessage message) {
  messages.push_back(std::move(message));
  m_platform.record("window " + spec.label + " message");
}

FakeWindow::FakeWindow(FakePlatform& platform, WindowSpec window_spec, WebViewHandlers web_handlers)
    : spec(std::move(window_spec)), handlers(std::move(web_handlers)), view(platform), m_platform(platform) {}

// Callers change their flags before they come here, so a failing request still leaves its effect:
// with fail_requests set, show() returns an error while visible is already true.
Status FakeWindow::request(const char* what) {
  m_platform.record("window " + spec.label + " " + what);
  if (fail_requests) return core::fail(*fail_requests);
  return core::Done{};
}

Status FakeWindow::show() {
  visible = true;
  return request("show");
}

Status FakeWindow::unminimize() {
  minimized = false;
  return request("unminimize");
}

Status FakeWindow::set_focus() {
  focused = true;
  return request("set_focus");
}

// Hiding also drops the focus, whereas show() does not give it back; that takes a separate
// set_focus().
Status FakeWindow::hide() {
  visible = false;
  focused = false;
  return request("hide");
}

void FakeWindow::on_event(WindowEventHandler new_handler) {
  handler = std::move(new_handler);
  m_platform.record("window " + spec.label + " on_event");
}

WindowEvent FakeWindow::fire(WindowEventKind kind) { return deliver_event(handler, kind); }

Status FakeTray::set_tooltip(const std::string& text) {
  spec.tooltip = text;
  m_platform.record("tray " + spec.id + " tooltip " + text);
  return core::Done{};
}

Status FakeTray::set_menu(const std::vector<TrayMenuItem>& items) {
  spec.menu = items;
  m_platform.record("tray " + spec.id + " menu");
  return core::Done{};
}

// On failure the previously installed spec stays in place, though the attempt is logged.
Status FakeMenuBar::set(const MenuBarSpec& spec) {
  m_platform.record("menu_bar set");
  if (fail_with) return core::fail(*fail_with);
  installed = spec;
  return core::Done{};
}

// A refused URL shows up in the call log but not in opened.
Status FakeOpener::open_url(const std::string& url) {
  m_platform.record("opener open");
  if (fail_with) return core::fail(*fail_with);
  opened.push_back(url);
  return core::Done{};
}

FakePlatform::FakePlatform() = default;

FakePlatform::~FakePlatform() {
  // Handlers may hold managed values; drop the windows and trays (and their handlers) first.
  m_windows.clear();
  m_trays.clear();
}

void FakePlatform::add_single_instance(SecondInstanceHandler handler) {
  second_instance_handler = std::move(handler);
  record("register single_instance");
}

void FakePlatform::add_deep_links() { record("register deep_links"); }
void FakePlatform::add_notifications(NotificationClickHandler on_click) {
  notification_click_handler = std::move(on_click);
  record("register notifications");
}

// The index counts refused notifications too, because show_notification stores them before it
// fails. An index past the end throws std::out_of_range, but only when a click handler is
// registered, since otherwise the list is not touched.
void FakePlatform::click_notification(std::size_t index) {
  if (notification_click_handler) notification_click_handler(*this, notifications.at(index).target);
}

void FakePlatform::add_opener() { record("register opener"); }

void FakePlatform::manage_any(std::type_index type, std::shared_ptr<void> value) {
  record("register state");
  if (m_states.count(type) != 0) {
    std::cerr << "a second managed value of one type\n";
    std::abort();
  }
  m_states.emplace(type, std::move(value));
}

void FakePlatform::set_command_handler(CommandHandler handler) {
  command_handler = std::move(handler);
  record("register command_handler");
}

void FakePlatform::add_updater() { record("register updater"); }

void FakePlatform::set_setup(SetupHandler handler) {
  setup_handler = std::move(handler);
  record("register setup");
}

// A failed build leaves context as it was. On success the builder hands out itself, so the
// returned pointer is valid only as long as this object and must not be deleted.
core::Result<App*> FakePlatform::build(AppContext app_context) {
  record("build");
  if (fail_build_with) return core::fail(*fail_build_with);
  context = std::move(app_context);
  return static_cast<App*>(this);
}

// There is no loop here: set-up runs, Ready is reported and the call returns at once. A failed
// set-up is kept in setup_result and does not hold back Ready. The run handler is stored first so
// that set-up can already cause events: if set-up calls exit(3), the handler sees Exit, then
// Ready, and run returns 3.
int FakePlatform::run(RunEventHandler handler) {
  record("run");
  run_handler = std::move(handler);
  if (setup_handler) setup_result = setup_handler(*this);
  fire_run_event(RunEvent::Ready);
  return exit_status.value_or(0);
}

// The lookup is by exact type: a value managed as a derived class is not found under its base. The
// pointer is borrowed from the shared_ptr in m_states.
void* FakePlatform::state_any(std::type_index type) {
  auto it = m_states.find(type);
  if (it == m_states.end()) {
    std::cerr << "lookup of a state that is not managed\n";
    std::abort();
  }
  return it->second.get();
}

core::Result<std::filesystem::path> FakePlatform::app_data_dir() {
  record("paths app_data_dir");
  return data_dir;
}

std::optional<std::filesystem::path> FakePlatform::downloads_dir() { return downloads; }

Status FakePlatform::show_notification(const Notification& notification) {
  notifications.push_back(notification);
  record("notify " + notification.title + " | " + notification.body);
  if (fail_notification_with) return core::fail(*fail_notification_with);
  return core::Done{};
}

Status FakePlatform::set_badge_count(std::optional<std::uint32_t> count) {
  badges.push_back(count);
  record(count ? "badge " + std::to_string(*count) : std::string("badge removed"));
  if (fail_badge_with) return core::fail(*fail_badge_with);
  return core::Done{};
}

std::vector<std::string> FakePlatform::preferred_languages() { return languages; }

std::optional<std::vector<std::string>> FakePlatform::launch_urls() {
  record("deep_links launch_urls");
  return launch_list;
}

void FakePlatform::listen_deep_links(DeepLinkHandler handler) {
  deep_link_handler = std::move(handler);
  record("deep_links listen");
}

Window* FakePlatform::window(std::string_view label) { return fake_window(label); }

FakeWindow* FakePlatform::fake_window(std::string_view label) {
  auto it = m_windows.find(label);
  return it == m_windows.end() ? nullptr : it->second.get();
}

core::Result<Window*> FakePlatform::create_window_impl(const WindowSpec& spec, const std::string& address,
                                                       WebViewHandlers handlers) {
  record("create_window " + spec.label);
  if (fail_window_with) return core::fail(*fail_window_with);
  auto window = std::make_unique<FakeWindow>(*this, spec, std::move(handlers));
  // The start address is set directly rather than through load_url, so loads holds only the
  // navigations that come after creation.
  window->view.m_url = address;
  FakeWindow* raw = window.get();
  // Relies on create_window having refused a taken label: emplace would keep the old entry and
  // destroy the new window, leaving raw dangling.
  m_windows.emplace(spec.label, std::move(window));
  return static_cast<Window*>(raw);
}

core::Result<TrayIcon*> FakePlatform::create_tray_impl(TraySpec spec) {
  record("create_tray " + spec.id);
  if (fail_tray_with) return core::fail(*fail_tray_with);
  // The id is copied out first because the next line moves spec away, and the map key still needs
  // it.
  std::string id = spec.id;
  auto tray_icon = std::make_unique<FakeTray>(*this, std::move(spec));
  FakeTray* raw = tray_icon.get();
  m_trays.emplace(id, std::move(tray_icon));
  return static_cast<TrayIcon*>(raw);
}

TrayIcon* FakePlatform::tray(std::string_view id) { return fake_tray(id); }

FakeTray* FakePlatform::fake_tray(std::string_view id) {
  auto it = m_trays.find(id);
  return it == m_trays.end() ? nullptr : it->second.get();
}

// A failing exit sets no status and reports no event. Otherwise the status is stored before Exit
// is fired, synchronously, so the run handler can already read it.
Status FakePlatform::exit(int status) {
  record("exit " + std::to_string(status));
  if (fail_exit_with) return core::fail(*fail_exit_with);
  exit_status = status;
  fire_run_event(RunEvent::Exit);
  return core::Done{};
}

void FakePlatform::post_to_main(std::function<void()> task) {
  std::lock_guard<std::mutex> guard(m_posted_mutex);
  m_posted.push_back(std::move(task));
}

// Takes the whole queue under the lock but runs the tasks after releasing it, so a task may itself
// call post_to_main without deadlocking. What it posts waits for the next call: if the first of
// two tasks posts a third, this call runs two.
void FakePlatform::run_posted_tasks() {
  std::vector<std::function<void()>> tasks;
  {
    std::lock_guard<std::mutex> guard(m_posted_mutex);
    tasks.swap(m_posted);
  }
  for (auto& task : tasks) task();
}

// Matches plain text, not whole words: "window main" also finds "window main2 show". An empty
// prefix returns the entire log.
std::vector<std::string> FakePlatform::calls_starting(std::string_view prefix) const {
  std::vector<std::string> out;
  for (const std::string& call : calls) {
    if (std::string_view(call).substr(0, prefix.size()) == prefix) out.push_back(call);
  }
  return out;
}

void FakePlatform::fire_run_event(RunEvent event) {
  if (run_handler) run_handler(*this, event);
}

void FakePlatform::second_launch(const std::vector<std::string>& args, const std::string& cwd) {
  if (second_instance_handler) second_instance_handler(*this, args, cwd);
}

void FakePlatform::open_urls(const std::vector<std::string>& urls) {
  if (deep_link_handler) deep_link_handler(*this, urls);
}

// Returns a snapshot taken when the command handler returns. If the handler keeps the reply to
// answer later, the copy never shows that answer; use post_message_later then.
ReplyRecord FakePlatform::post_message(const std::string& window_label, const std::string& json) {
  return *post_message_later(window_label, json);
}

std::shared_ptr<ReplyRecord> FakePlatform::post_message_later(const std::string& window_label,
                                                              const std::string& json) {
  auto record_ptr = std::make_shared<ReplyRecord>();
  // With no command handler no Reply is created, so the record stays unanswered. A handler that
  // drops its Invocation instead leaves "no answer" in rejected, through Reply's destructor.
  if (command_handler) {
    command_handler(*this,
                    Invocation{window_label, json, Reply(std::make_unique<FakeReplySink>(record_ptr))});
  }
  return record_ptr;
}

}  // namespace larkspin::platform::fake
