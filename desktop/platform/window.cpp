// The window rules that hold whatever the toolkit: the backends carry out only what is left.
#include "platform/window.hpp"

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

}  // namespace larkspin::platform
