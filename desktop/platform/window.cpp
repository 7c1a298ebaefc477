// The window rules that hold whatever the toolkit: the backends carry out only what is left.
#include "platform/window.hpp"

#include "platform/application.hpp"

namespace larkspin::platform {

std::string window_start_address(std::string_view scheme, std::string_view url) {
  while (!url.empty() && url.front() == '/') url.remove_prefix(1);
  return std::string(scheme) + "://localhost/" + std::string(url);
}

WindowEvent Window::deliver_event(const WindowEventHandler& handler, WindowEventKind kind) {
  WindowEvent event(kind);
  if (handler) handler(*this, event);
  if (kind == WindowEventKind::CloseRequested && !event.close_prevented()) (void)hide();
  return event;
}

core::Result<Window*> App::create_window(const WindowSpec& spec, WebViewHandlers handlers) {
  if (window(spec.label) != nullptr)
    return core::fail("a window labelled \"" + spec.label + "\" exists already");
  return create_window_impl(spec, window_start_address(app_context().scheme, spec.url), std::move(handlers));
}

core::Result<TrayIcon*> App::create_tray(TraySpec spec) {
  if (tray(spec.id) != nullptr) return core::fail("a tray icon \"" + spec.id + "\" exists already");
  return create_tray_impl(std::move(spec));
}

}  // namespace larkspin::platform
