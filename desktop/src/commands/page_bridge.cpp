#include "commands/page_bridge.hpp"

#include "window/focus.hpp"

namespace larkspin::desktop {

namespace {

// Defined once per document, in the top frame of the application's own origin only (the platform also
// injects it nowhere else). Frozen, so the page cannot swap the functions other modules rely on.
constexpr std::string_view PAGE_BRIDGE_SCRIPT = R"JS((function () {
  "use strict";
  if (window.top !== window || location.protocol !== "larkspin:" || location.host !== "localhost") return;
  if (Object.prototype.hasOwnProperty.call(window, "__LARKSPIN__")) return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.larkspin;
  if (!channel) return;
  var post = channel.postMessage.bind(channel);
  var listeners = new Map();
  function invoke(command, args) {
    var message = { cmd: String(command), args: args === undefined ? {} : args };
    var reason = function (error) { return Promise.reject(error instanceof Error ? error.message : error); };
    try {
      return Promise.resolve(post(message)).catch(reason);
    } catch (error) {
      return reason(error);
    }
  }
  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject("listen: handler is not a function");
    var name = String(event);
    var entry = { handler: handler };
    if (!listeners.has(name)) listeners.set(name, []);
    listeners.get(name).push(entry);
    return Promise.resolve(function unlisten() {
      var list = listeners.get(name) || [];
      var at = list.indexOf(entry);
      if (at >= 0) list.splice(at, 1);
      return Promise.resolve();
    });
  }
  function emit(envelope) {
    if (!envelope || typeof envelope.event !== "string") return;
    var list = (listeners.get(envelope.event) || []).slice();
    for (var i = 0; i < list.length; i++) {
      try {
        list[i].handler(envelope.payload);
      } catch (error) {
        setTimeout(function (e) { throw e; }, 0, error);
      }
    }
  }
  var hidden = { enumerable: false, configurable: false, writable: false };
  Object.defineProperty(window, "__LARKSPIN__",
      Object.assign({ value: Object.freeze({ invoke: invoke, listen: listen }) }, hidden));
  Object.defineProperty(window, "__LARKSPIN_EMIT__", Object.assign({ value: emit }, hidden));
})();
)JS";

}  // namespace

std::string_view page_bridge_script() { return PAGE_BRIDGE_SCRIPT; }

std::string event_script(std::string_view event, const nlohmann::json& payload) {
  nlohmann::json envelope = {{"event", std::string(event)}, {"payload", payload}};
  return "window.__LARKSPIN_EMIT__ && window.__LARKSPIN_EMIT__(" +
         envelope.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + ");";
}

void emit_event(platform::App& app, std::string_view event, const nlohmann::json& payload) {
  if (platform::Window* window = main_window(app))
    window->web_view().evaluate_script(event_script(event, payload));
}

}  // namespace larkspin::desktop
