#include "window/main_window.hpp"

namespace larkspin::desktop {

platform::Window* main_window(platform::App& app) { return app.window(MAIN_WINDOW_LABEL); }

void focus_main_window(platform::App& app) {
  platform::Window* window = main_window(app);
  if (window == nullptr) return;
  // Each request is made whatever the previous one answered.
  (void)window->show();
  (void)window->unminimize();
  (void)window->set_focus();
}

}  // namespace larkspin::desktop
