// The application handle's rules for what it builds, whatever the toolkit: one window per label, one tray
// icon per id, and the address a new window starts at. The backends build only what passes.
#include "platform/application.hpp"

namespace larkspin::platform {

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
