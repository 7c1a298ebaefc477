/*
 * Builds a script from a named payload and runs it in the main window's web view, directly or as a
 * task posted to the main thread.
 */
#include "events/events.hpp"

#include "window/main_window.hpp"

namespace larkspin::desktop {

std::string event_script(std::string_view event, const nlohmann::json& payload) {
  nlohmann::json envelope = {{"event", std::string(event)}, {"payload", payload}};
  return "window.__LARKSPIN_EMIT__ && window.__LARKSPIN_EMIT__(" +
         envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
}

void emit_event(platform::App& app, std::string_view event, const nlohmann::json& payload) {
  if (platform::Window* window = main_window(app))
    window->web_view().evaluate_script(event_script(event, payload));
}

EventEmitter posting_emitter(platform::App& app) {
  return [&app](std::string_view event, const nlohmann::json& payload) {
    // Name and payload are copied, since the caller's may be gone when the task runs; app is a
    // reference and must outlive it.
    app.post_to_main([&app, name = std::string(event), payload] { emit_event(app, name, payload); });
  };
}

}  // namespace larkspin::desktop
