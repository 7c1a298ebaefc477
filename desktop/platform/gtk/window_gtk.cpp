// The web-view window: GtkApplicationWindow, a GtkMenuBar and a WebKitWebView.
//
// pkg-config: gtk+-3.0 webkit2gtk-4.1
#include <cstdlib>
#include <cstring>
#include <set>
#include <utility>

#include "platform/gtk/engine_gtk.hpp"
#include "platform/gtk/internal.hpp"
#include "platform/gtk/view_redraw_gtk.hpp"

namespace larkspin::platform::gtk {

namespace {

constexpr const char* MESSAGE_HANDLER = "larkspin";
// The script world of the command channel. WebKit does not tell the handler which frame posted a message,
// so the handler lives in a world of its own that only the shell's channel scripts (top frame, own origin)
// run in; no document's own scripts, in any frame, can reach it.
constexpr const char* CHANNEL_WORLD = "larkspin-channel";

// Reports whether the page's root is dark, once at the start, once its styles have loaded, and at every
// change of the root's attributes or of the system's preference, to the handler below. Run in the channel
// world, which shares the document with the page but not its scripts; the page cannot reach the handler.
constexpr const char* COLOR_SCHEME_HANDLER = "larkspinColorScheme";
constexpr const char* COLOR_SCHEME_SCRIPT = R"JS(
(function () {
  var handlers = window.webkit && window.webkit.messageHandlers;
  var handler = handlers && handlers.larkspinColorScheme;
  if (!handler || window.top !== window) return;
  var query = window.matchMedia("(prefers-color-scheme: dark)");
  var last = null;
  function report() {
    var root = document.documentElement;
    if (!root) return;
    var words = (getComputedStyle(root).colorScheme || "").split(/\s+/);
    var dark = words.indexOf("dark") >= 0 && (words.indexOf("light") < 0 || query.matches);
    if (dark === last) return;
    last = dark;
    handler.postMessage(dark ? "dark" : "light");
  }
  if (document.documentElement) {
    new MutationObserver(report).observe(document.documentElement, { attributes: true });
  }
  query.addEventListener("change", report);
  document.addEventListener("DOMContentLoaded", report);
  window.addEventListener("load", report);
  report();
})();
)JS";

// Calls `f` on `widget` and on everything below it, the menus of menu items included.
void for_each_below(GtkWidget* widget, const std::function<void(GtkWidget*)>& f) {
  f(widget);
  if (GTK_IS_MENU_ITEM(widget)) {
    if (GtkWidget* submenu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(widget))) for_each_below(submenu, f);
  }
  if (GTK_IS_CONTAINER(widget)) {
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child != nullptr; child = child->next) {
      for_each_below(GTK_WIDGET(child->data), f);
    }
    g_list_free(children);
  }
}

// Answers one script message. An answer given off the main thread is carried over to it.
class GtkReplySink final : public ReplySink {
 public:
  GtkReplySink(WebKitScriptMessageReply* reply, JSCContext* context)
      : m_reply(webkit_script_message_reply_ref(reply)), m_context(JSC_CONTEXT(g_object_ref(context))) {}
  ~GtkReplySink() override {
    webkit_script_message_reply_unref(m_reply);
    g_object_unref(m_context);
  }
  void resolve(std::string json) override { answer(std::move(json), false); }
  void reject(std::string text) override { answer(std::move(text), true); }

 private:
  struct Answer {
    WebKitScriptMessageReply* reply;
    JSCContext* context;
    std::string text;
    bool error;
  };

  static void deliver(const Answer& a) {
    if (a.error) {
      webkit_script_message_reply_return_error_message(a.reply, a.text.c_str());
      return;
    }
    JSCValue* value = jsc_value_new_from_json(a.context, a.text.c_str());
    if (value == nullptr) value = jsc_value_new_null(a.context);
    webkit_script_message_reply_return_value(a.reply, value);
    g_object_unref(value);
  }

  void answer(std::string text, bool error) {
    if (g_main_context_is_owner(g_main_context_default())) {
      deliver(Answer{m_reply, m_context, std::move(text), error});
      return;
    }
    auto* later = new Answer{webkit_script_message_reply_ref(m_reply), JSC_CONTEXT(g_object_ref(m_context)),
                             std::move(text), error};
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
          deliver(*static_cast<Answer*>(data));
          return G_SOURCE_REMOVE;
        },
        later,
        [](gpointer data) {
          auto* a = static_cast<Answer*>(data);
          webkit_script_message_reply_unref(a->reply);
          g_object_unref(a->context);
          delete a;
        });
  }

  WebKitScriptMessageReply* m_reply;
  JSCContext* m_context;
};

}  // namespace

GtkWebView::GtkWebView(GtkApp& app, std::string window_label, WebViewHandlers handlers,
                       WebKitWebContext* context, const std::vector<std::string>& init_scripts,
                       const std::vector<std::string>& channel_scripts,
                       const EngineSettings& engine)
    : m_app(app), m_window_label(std::move(window_label)), m_handlers(std::move(handlers)) {
  m_content = ObjectRef<WebKitUserContentManager>::adopt(webkit_user_content_manager_new());
  webkit_user_content_manager_register_script_message_handler_with_reply(m_content.get(), MESSAGE_HANDLER,
                                                                         CHANNEL_WORLD);
  // Only the top frame, and only documents of the application's own origin, get the init scripts.
  std::string own_origin = app.context().scheme + "://localhost/*";
  const gchar* allow_list[] = {own_origin.c_str(), nullptr};
  for (const std::string& source : init_scripts) {
    WebKitUserScript* script =
        webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                               WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
    webkit_user_content_manager_add_script(m_content.get(), script);
    webkit_user_script_unref(script);
  }
  for (const std::string& source : channel_scripts) {
    WebKitUserScript* script = webkit_user_script_new_for_world(
        source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
        CHANNEL_WORLD, allow_list, nullptr);
    webkit_user_content_manager_add_script(m_content.get(), script);
    webkit_user_script_unref(script);
  }
  m_view = ObjectRef<WebKitWebView>::adopt(WEBKIT_WEB_VIEW(g_object_new(
      WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", m_content.get(), nullptr)));
  WebKitSettings* settings = webkit_web_view_get_settings(m_view.get());
  webkit_settings_set_enable_developer_extras(settings, FALSE);
  apply_engine_settings(context, settings, engine);
  if (engine.acceleration == AccelerationPolicy::Never) draw_view_updates_at_once(m_view.get());
  m_signals.emplace_back(m_content.get(), "script-message-with-reply-received::larkspin",
                         G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler_in_world(m_content.get(), COLOR_SCHEME_HANDLER,
                                                                       CHANNEL_WORLD);
  WebKitUserScript* scheme_script = webkit_user_script_new_for_world(
      COLOR_SCHEME_SCRIPT, WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
      CHANNEL_WORLD, allow_list, nullptr);
  webkit_user_content_manager_add_script(m_content.get(), scheme_script);
  webkit_user_script_unref(scheme_script);
  m_signals.emplace_back(m_content.get(), "script-message-received::larkspinColorScheme",
                         G_CALLBACK(on_color_scheme_message), this);
  m_signals.emplace_back(m_view.get(), "decide-policy", G_CALLBACK(on_decide_policy), this);
  m_signals.emplace_back(m_view.get(), "load-changed", G_CALLBACK(on_load_changed), this);
  // A tooltip goes when the page moves to another address (also within itself) and at a click.
  m_signals.emplace_back(m_view.get(), "notify::uri", G_CALLBACK(on_uri_changed), this);
  m_signals.emplace_back(m_view.get(), "button-press-event", G_CALLBACK(on_button_press), this);
  m_signals.emplace_back(m_view.get(), "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
  connect_script_dialogs(m_view.get(), m_signals);
}

GtkWebView::~GtkWebView() { m_signals.clear(); }

std::string GtkWebView::url() const {
  const gchar* uri = webkit_web_view_get_uri(m_view.get());
  return uri != nullptr ? uri : "";
}

void GtkWebView::evaluate_script(std::string_view script) {
  webkit_web_view_evaluate_javascript(m_view.get(), script.data(), static_cast<gssize>(script.size()),
                                      nullptr, nullptr, nullptr, nullptr, nullptr);
}

void GtkWebView::load(const std::string& uri) { webkit_web_view_load_uri(m_view.get(), uri.c_str()); }

bool GtkWebView::decide_download(DownloadRequest& request) {
  return m_handlers.on_download && m_handlers.on_download(DownloadEventKind::Requested, request);
}

gboolean GtkWebView::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    // WebKit's navigation decision does not say which frame navigates, so an address that only a
    // sub-frame may show was let through; its response says whether it became the top document, and
    // then the navigation handler decides after all.
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    WebKitURIRequest* request = webkit_response_policy_decision_get_request(response);
    const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
    std::string_view url = uri != nullptr ? uri : "";
    if (!self->m_handlers.on_frame_navigation || !self->m_handlers.on_frame_navigation(url)) return FALSE;
    if (self->m_handlers.on_navigation && self->m_handlers.on_navigation(url)) return FALSE;
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const gchar* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  std::string_view url = uri != nullptr ? uri : "";
  bool allow = false;
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    allow = self->m_handlers.on_new_window && self->m_handlers.on_new_window(url);
  } else if (self->m_handlers.on_frame_navigation && self->m_handlers.on_frame_navigation(url)) {
    allow = true;  // checked again at its response, should it be the top frame's
  } else {
    allow = self->m_handlers.on_navigation && self->m_handlers.on_navigation(url);
  }
  if (allow) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

void GtkWebView::on_web_process_terminated(WebKitWebView*, WebKitWebProcessTerminationReason reason,
                                           gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (!self->m_handlers.on_web_process_ended) return;
  std::string_view word = "ended";
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      word = "crashed";
      break;
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      word = "out of memory";
      break;
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      word = "terminated";
      break;
  }
  self->m_handlers.on_web_process_ended(*self, word);
}

void GtkWebView::hide_tooltip() {
  // The engine sets a tooltip when the element under the pointer changes, which it learns only when the
  // pointer moves; the tooltip would otherwise stay over whatever the page now shows there. It comes again
  // once the pointer reaches an element with another title (or leaves and comes back).
  gtk_widget_set_has_tooltip(widget(), FALSE);
  gtk_widget_trigger_tooltip_query(widget());
}

void GtkWebView::on_uri_changed(GObject*, GParamSpec*, gpointer data) {
  static_cast<GtkWebView*>(data)->hide_tooltip();
}

gboolean GtkWebView::on_button_press(GtkWidget*, GdkEvent*, gpointer data) {
  static_cast<GtkWebView*>(data)->hide_tooltip();
  return FALSE;
}

void GtkWebView::on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  if (event == WEBKIT_LOAD_STARTED) self->hide_tooltip();
  if (!self->m_handlers.on_page_load) return;
  if (event == WEBKIT_LOAD_STARTED) self->m_handlers.on_page_load(*self, PageLoadEvent::Started);
  if (event == WEBKIT_LOAD_FINISHED) self->m_handlers.on_page_load(*self, PageLoadEvent::Finished);
}

void GtkWebView::on_color_scheme_message(WebKitUserContentManager*, WebKitJavascriptResult* result,
                                         gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  if (!jsc_value_is_string(value) || !self->m_on_color_scheme) return;
  gchar* text = jsc_value_to_string(value);
  bool dark = g_strcmp0(text, "dark") == 0;
  g_free(text);
  self->m_on_color_scheme(dark);
}

gboolean GtkWebView::on_script_message(WebKitUserContentManager*, JSCValue* value,
                                       WebKitScriptMessageReply* reply, gpointer data) {
  auto* self = static_cast<GtkWebView*>(data);
  gchar* json = jsc_value_to_json(value, 0);
  std::string text = json != nullptr ? json : "null";
  g_free(json);
  Reply answer(std::make_unique<GtkReplySink>(reply, jsc_value_get_context(value)));
  self->m_app.handle_script_message(self->m_window_label, std::move(text), std::move(answer));
  return TRUE;
}

GtkWindowImpl::GtkWindowImpl(GtkApp& app, const WindowSpec& spec, WebViewHandlers handlers,
                             WebKitWebContext* context)
    : m_app(app), m_label(spec.label) {
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  m_window = ObjectRef<GtkWidget>::share(window);
  gtk_window_set_title(GTK_WINDOW(window), spec.title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), static_cast<int>(spec.width),
                              static_cast<int>(spec.height));
  GdkGeometry geometry{};
  geometry.min_width = static_cast<int>(spec.min_width);
  geometry.min_height = static_cast<int>(spec.min_height);
  gtk_window_set_geometry_hints(GTK_WINDOW(window), nullptr, &geometry, GDK_HINT_MIN_SIZE);
  if (const auto& icon = app.context().window_icon;
      icon && icon->rgba.size() >= std::size_t(icon->width * icon->height * 4)) {
    auto pixbuf = ObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_new_from_data(icon->rgba.data(), GDK_COLORSPACE_RGB,
                                                                       TRUE, 8, icon->width, icon->height,
                                                                       icon->width * 4, nullptr, nullptr));
    auto copy = ObjectRef<GdkPixbuf>::adopt(gdk_pixbuf_copy(pixbuf.get()));
    gtk_window_set_icon(GTK_WINDOW(window), copy.get());
  }
  m_box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_container_add(GTK_CONTAINER(window), m_box);
  m_web_view = std::make_unique<GtkWebView>(app, spec.label, std::move(handlers), context, spec.init_scripts,
                                            spec.channel_scripts, spec.engine);
  gtk_box_pack_end(GTK_BOX(m_box), m_web_view->widget(), TRUE, TRUE, 0);
  m_web_view->on_color_scheme([this](bool dark) {
    if (dark == m_dark) return;
    m_dark = dark;
    style_native_parts();
  });
  // The menu items' keyboard shortcuts; the window's accelerators are looked at before the focused web
  // view sees a key, which is why the editing keys get none.
  m_accelerators = ObjectRef<GtkAccelGroup>::adopt(gtk_accel_group_new());
  gtk_window_add_accel_group(GTK_WINDOW(window), m_accelerators.get());
  m_signals.emplace_back(window, "delete-event", G_CALLBACK(on_delete), this);
  m_signals.emplace_back(window, "focus-in-event", G_CALLBACK(on_focus_in), this);
  m_signals.emplace_back(window, "focus-out-event", G_CALLBACK(on_focus_out), this);
}

GtkWindowImpl::~GtkWindowImpl() {
  m_signals.clear();
  if (m_window) gtk_widget_destroy(m_window.get());
}

Status GtkWindowImpl::show() {
  gtk_widget_show(m_window.get());
  return core::Done{};
}

Status GtkWindowImpl::unminimize() {
  gtk_window_deiconify(gtk_window());
  return core::Done{};
}

Status GtkWindowImpl::set_focus() {
  gtk_window_present(gtk_window());
  return core::Done{};
}

Status GtkWindowImpl::hide() {
  gtk_widget_hide(m_window.get());
  return core::Done{};
}

bool GtkWindowImpl::is_visible() const { return gtk_widget_get_visible(m_window.get()); }

gboolean GtkWindowImpl::on_delete(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  (void)self->deliver_event(self->m_handler, WindowEventKind::CloseRequested);
  // The toolkit never destroys the window: deliver_event has hidden it unless the close was refused.
  return TRUE;
}

gboolean GtkWindowImpl::on_focus_in(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  (void)self->deliver_event(self->m_handler, WindowEventKind::FocusGained);
  return FALSE;
}

gboolean GtkWindowImpl::on_focus_out(GtkWidget*, GdkEvent*, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  (void)self->deliver_event(self->m_handler, WindowEventKind::FocusLost);
  return FALSE;
}

void GtkWindowImpl::run_menu_action(MenuAction action) {
  WebKitWebView* view = static_cast<GtkWebView&>(*m_web_view).view();
  switch (action) {
    case MenuAction::About:
      gtk_show_about_dialog(gtk_window(), "program-name", m_about.name.c_str(), "version",
                            m_about.version.c_str(), nullptr);
      return;
    case MenuAction::Hide:
      gtk_widget_hide(m_window.get());
      return;
    case MenuAction::Quit:
      m_app.quit_from_menu();
      return;
    case MenuAction::CloseWindow:
      gtk_window_close(gtk_window());
      return;
    case MenuAction::Undo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_UNDO);
      return;
    case MenuAction::Redo:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_REDO);
      return;
    case MenuAction::Cut:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_CUT);
      return;
    case MenuAction::Copy:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_COPY);
      return;
    case MenuAction::Paste:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_PASTE);
      return;
    case MenuAction::SelectAll:
      webkit_web_view_execute_editing_command(view, WEBKIT_EDITING_COMMAND_SELECT_ALL);
      return;
    case MenuAction::EnterFullScreen:
      if (m_fullscreen) {
        gtk_window_unfullscreen(gtk_window());
      } else {
        gtk_window_fullscreen(gtk_window());
      }
      m_fullscreen = !m_fullscreen;
      return;
    case MenuAction::Reload:
      // Also starts a new page process when the last one ended.
      webkit_web_view_reload(view);
      return;
    case MenuAction::Minimize:
      gtk_window_iconify(gtk_window());
      return;
    case MenuAction::Zoom:
      if (gtk_window_is_maximized(gtk_window())) {
        gtk_window_unmaximize(gtk_window());
      } else {
        gtk_window_maximize(gtk_window());
      }
      return;
    case MenuAction::Services:
    case MenuAction::HideOthers:
    case MenuAction::Separator:
      return;
  }
}

void GtkWindowImpl::on_menu_item(GtkMenuItem*, gpointer data) {
  auto* entry = static_cast<std::pair<GtkWindowImpl*, MenuAction>*>(data);
  entry->first->run_menu_action(entry->second);
}

void GtkWindowImpl::install_menu_bar(const MenuBarSpec& spec) {
  if (m_menu_bar != nullptr) gtk_widget_destroy(m_menu_bar);
  m_menu_signals.clear();
  m_menu_actions.clear();
  m_about = spec.about;
  m_menu_bar = gtk_menu_bar_new();
  // A shortcut runs the first item that has it; the old items took their accelerators with them.
  std::set<std::pair<guint, GdkModifierType>> shortcuts;
  for (const Submenu& submenu : spec.submenus) {
    // The system fills some menus by itself elsewhere (the help menu's search); here an empty one would only
    // open on nothing.
    if (submenu.items.empty()) continue;
    GtkWidget* top = gtk_menu_item_new_with_label(submenu.title.c_str());
    GtkWidget* menu = gtk_menu_new();
    bool last_was_separator = true;
    for (const MenuItem& item : submenu.items) {
      // The desktop has no services menu and no way to hide other applications.
      if (item.action == MenuAction::Services || item.action == MenuAction::HideOthers) continue;
      if (item.action == MenuAction::Separator) {
        if (last_was_separator) continue;
        gtk_menu_shell_append(GTK_MENU_SHELL(menu), gtk_separator_menu_item_new());
        last_was_separator = true;
        continue;
      }
      GtkWidget* entry = gtk_menu_item_new_with_label(item.text.c_str());
      m_menu_actions.push_back(std::make_unique<std::pair<GtkWindowImpl*, MenuAction>>(this, item.action));
      m_menu_signals.emplace_back(entry, "activate", G_CALLBACK(on_menu_item), m_menu_actions.back().get());
      if (item.shortcut) {
        guint key = gdk_keyval_from_name(item.shortcut->key.c_str());
        auto modifiers = item.shortcut->primary ? GDK_CONTROL_MASK : GdkModifierType(0);
        if (key != GDK_KEY_VoidSymbol && shortcuts.emplace(key, modifiers).second) {
          gtk_widget_add_accelerator(entry, "activate", m_accelerators.get(), key, modifiers,
                                     GTK_ACCEL_VISIBLE);
        }
      }
      gtk_menu_shell_append(GTK_MENU_SHELL(menu), entry);
      last_was_separator = false;
    }
    gtk_menu_item_set_submenu(GTK_MENU_ITEM(top), menu);
    gtk_menu_shell_append(GTK_MENU_SHELL(m_menu_bar), top);
  }
  gtk_box_pack_start(GTK_BOX(m_box), m_menu_bar, FALSE, FALSE, 0);
  m_right_to_left = spec.right_to_left;
  style_native_parts();
  gtk_widget_show_all(m_menu_bar);
}

void GtkWindowImpl::style_native_parts() {
  // The page's theme reaches only the window's own parts: the toolkit-wide dark preference would also
  // change the colour scheme the engine reports to the page, which the page's "system" theme follows.
  GtkStyleProvider* dark = nullptr;
  if (m_dark) {
    gchar* theme = nullptr;
    g_object_get(gtk_settings_get_default(), "gtk-theme-name", &theme, nullptr);
    dark = GTK_STYLE_PROVIDER(gtk_css_provider_get_named(theme != nullptr ? theme : "Adwaita", "dark"));
    g_free(theme);
  }
  GtkTextDirection direction = m_right_to_left ? GTK_TEXT_DIR_RTL : GTK_TEXT_DIR_LTR;
  auto restyle = [&](GtkWidget* widget) {
    GtkStyleContext* context = gtk_widget_get_style_context(widget);
    if (m_dark_theme != nullptr) gtk_style_context_remove_provider(context, m_dark_theme);
    if (dark != nullptr)
      gtk_style_context_add_provider(context, dark, GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  };
  // The window's background shows through the menu bar.
  restyle(m_window.get());
  restyle(m_box);
  if (m_menu_bar != nullptr) {
    for_each_below(m_menu_bar, [&](GtkWidget* widget) {
      restyle(widget);
      gtk_widget_set_direction(widget, direction);
      // A menu sits in a popup window of its own.
      if (GTK_IS_MENU(widget)) restyle(gtk_widget_get_toplevel(widget));
    });
  }
  m_dark_theme = dark;
}

Status GtkMenuBarImpl::set(const MenuBarSpec& spec) {
  m_spec = spec;
  m_app.for_each_window([&](GtkWindowImpl& window) { window.install_menu_bar(spec); });
  return core::Done{};
}

void GtkWindowImpl::show_message(WindowMessage message) {
  m_message_signals.clear();
  if (m_message != nullptr) gtk_widget_destroy(std::exchange(m_message, nullptr));
  m_message_spec = std::make_unique<WindowMessage>(std::move(message));
  GtkWidget* dialog =
      gtk_message_dialog_new(gtk_window(), GTK_DIALOG_DESTROY_WITH_PARENT, GTK_MESSAGE_WARNING,
                             GTK_BUTTONS_NONE, "%s", m_message_spec->text.c_str());
  // Titled like the page's own dialogs, so that it reads as the application's.
  gtk_window_set_title(GTK_WINDOW(dialog), m_app.context().product_name.c_str());
  gtk_dialog_add_button(GTK_DIALOG(dialog), m_message_spec->dismiss_label.c_str(), GTK_RESPONSE_CLOSE);
  if (!m_message_spec->action_label.empty()) {
    gtk_dialog_add_button(GTK_DIALOG(dialog), m_message_spec->action_label.c_str(), GTK_RESPONSE_ACCEPT);
    gtk_dialog_set_default_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  }
  m_message = dialog;
  m_message_signals.emplace_back(dialog, "response", G_CALLBACK(on_message_response), this);
  gtk_widget_show_all(dialog);
}

void GtkWindowImpl::on_message_response(GtkDialog* dialog, gint response, gpointer data) {
  auto* self = static_cast<GtkWindowImpl*>(data);
  std::function<void()> action;
  if (response == GTK_RESPONSE_ACCEPT && self->m_message_spec)
    action = std::move(self->m_message_spec->on_action);
  self->m_message = nullptr;
  gtk_widget_destroy(GTK_WIDGET(dialog));
  if (action) action();
}

}  // namespace larkspin::platform::gtk
