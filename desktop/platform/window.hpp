// The web-view window role: one top-level window holding one web view.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.hpp"

namespace larkspin::platform {

class Window;
class WebView;

// What a window reports to its event handler.
enum class WindowEventKind { CloseRequested, FocusGained, FocusLost, Other };

// One window event. A CloseRequested event closes the window unless the handler calls prevent_close().
class WindowEvent {
 public:
  explicit WindowEvent(WindowEventKind kind) : m_kind(kind) {}
  WindowEventKind kind() const { return m_kind; }
  void prevent_close() { m_close_prevented = true; }
  bool close_prevented() const { return m_close_prevented; }

 private:
  WindowEventKind m_kind;
  bool m_close_prevented = false;
};

// Called on the main thread for every event of the window it is attached to.
using WindowEventHandler = std::function<void(Window&, WindowEvent&)>;

enum class PageLoadEvent { Started, Finished };

// A download the web view wants to start. The handler may replace `destination`.
struct DownloadRequest {
  std::string url;
  std::string destination;  // the path the web view proposes; may be empty
};

enum class DownloadEventKind { Requested, Finished };

// The policy handlers of one web view; each runs on the main thread when the web view asks. A handler left
// empty denies (navigation, new window, download) or ignores (page load).
struct WebViewHandlers {
  // A navigation of the top frame to `url`: true allows it, false cancels it.
  std::function<bool(std::string_view url)> on_navigation;
  // Whether `url` may be shown in a sub-frame although the top frame may not navigate to it. The platform
  // cannot always tell at the start of a navigation which frame navigates: for such an address it lets the
  // navigation start and, should it turn out to be the top frame's, asks on_navigation before anything of
  // the response is shown.
  std::function<bool(std::string_view url)> on_frame_navigation;
  // A request to open `url` in a new window: true would allow it (the shell always refuses).
  std::function<bool(std::string_view url)> on_new_window;
  // A download request (`Requested`, the handler may change the destination; true allows) or the end of one.
  std::function<bool(DownloadEventKind, DownloadRequest&)> on_download;
  // A page load started or finished.
  std::function<void(WebView&, PageLoadEvent)> on_page_load;
  // The process that ran the page ended (it crashed, ran out of memory or was killed): the view shows its
  // last picture and answers nothing until something is loaded again. `reason` is a short word for logs.
  std::function<void(WebView&, std::string_view reason)> on_web_process_ended;
};

// A plain native message in a window: its text, a button that only dismisses it, and optionally one
// button that does something.
struct WindowMessage {
  std::string text;
  std::string action_label;  // empty: no such button
  // Runs on the main thread when the action button is pressed; the message is gone by then.
  std::function<void()> on_action;
  std::string dismiss_label;
};

// Whether the web view draws its layers with the GPU.
enum class AccelerationPolicy {
  EngineDefault,  // what the engine does by itself
  Never,          // no accelerated compositing: the page is painted on the CPU into shared memory
  Always,         // accelerated compositing for every page
};

// How much the engine keeps of what it loaded, for going back and for loading again.
enum class CacheModel {
  EngineDefault,
  DocumentViewer,   // no memory or disk cache: one application page that loads itself once
  DocumentBrowser,  // a small cache
  WebBrowser,       // the largest cache, for browsing between sites
};

struct EngineSettings {
  AccelerationPolicy acceleration = AccelerationPolicy::EngineDefault;
  // The cache model belongs to the whole engine: a backend applies it before the first view loads.
  CacheModel cache_model = CacheModel::EngineDefault;
  bool operator==(const EngineSettings&) const = default;
};

// What the machine offers for drawing, as far as can be told without loading a GL driver.
struct GraphicsFacts {
  // The kernel driver of each GPU render node the system lists ("i915", "amdgpu", "vgem"); empty when the
  // machine has none.
  std::vector<std::string> render_node_drivers;
};

// How to build a window: the fields of the application's window configuration that a backend needs.
struct WindowSpec {
  std::string label;
  std::string url;  // an application-relative address ("index.html") or an absolute one
  std::string title;
  double width = 800;
  double height = 600;
  double min_width = 0;
  double min_height = 0;
  bool drag_drop_enabled = false;
  // Scripts run at the start of every document of the window's top frame, and only while that document is
  // on the application's own origin; the page's own scripts run after them.
  std::vector<std::string> init_scripts;
  // Scripts run at the same moments, but in the command channel's own script world: the only world in
  // which the channel `window.webkit.messageHandlers.larkspin` exists. The page's scripts cannot see or
  // reach that world; they share only the document (its DOM and its events) with it.
  std::vector<std::string> channel_scripts;
  // How the web engine draws and caches (the shell chooses it for the machine).
  EngineSettings engine;
};

class WebView {
 public:
  virtual ~WebView() = default;

  // The address of the document shown now (empty before the first load).
  virtual std::string url() const = 0;

  // Runs `script` in the page's main world; the result is not awaited. Used for events to the page.
  virtual void evaluate_script(std::string_view script) = 0;

  // Loads `url` in the top frame, as a navigation the navigation handler decides like any other; starts a
  // new page process when the last one ended.
  virtual void load_url(const std::string& url) = 0;
};

// The address a window built from a spec whose url is `url` loads first, on the application's scheme
// `scheme` (host "localhost"): the url's leading slashes are dropped, and what is left is taken as a path of
// the application's own origin.
std::string window_start_address(std::string_view scheme, std::string_view url);

class Window {
 public:
  virtual ~Window() = default;

  virtual std::string label() const = 0;

  // Each request is carried out on the main thread in the order made; each returns its failure, if any.
  virtual Status show() = 0;
  virtual Status unminimize() = 0;
  virtual Status set_focus() = 0;
  virtual Status hide() = 0;

  // Whether the window is on screen now (shown and not hidden).
  virtual bool is_visible() const = 0;

  // Replaces the window's event handler.
  virtual void on_event(WindowEventHandler handler) = 0;

  virtual WebView& web_view() = 0;

  // Shows `message` over the window without waiting for it; a later message replaces an earlier one still
  // shown.
  virtual void show_message(WindowMessage message) = 0;

 protected:
  // Hands one event of this window to `handler` (none: nothing handles it). A CloseRequested event that
  // was not refused hides the window: the window itself stays, only off the screen. Backends pass every
  // event of their window through here.
  WindowEvent deliver_event(const WindowEventHandler& handler, WindowEventKind kind);
};

}  // namespace larkspin::platform
