#include "commands/dispatch.hpp"

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "commands/page_bridge.hpp"
#include "larkspin/core/external.hpp"
#include "log/log.hpp"
#include "window/focus.hpp"

namespace larkspin::desktop {

namespace {

// Run in the page by the shell once the test page has loaded: asks for the policy header the page's own
// document was served with (answered as "test_csp"), and goes once round the page-side interface: a
// listener, a command whose answer comes back as "test_answered", the event that command sends (heard as
// "test_heard"), and a command that is refused (its reason comes back as "test_refused").
constexpr std::string_view TEST_PROBE_SCRIPT = R"JS(
fetch(location.href).then(function (r) {
  window.webkit.messageHandlers.larkspin.postMessage(
      {cmd: "test_csp", args: {csp: r.headers.get("content-security-policy") || ""}});
}).catch(function (e) {
  window.webkit.messageHandlers.larkspin.postMessage({cmd: "test_csp", args: {error: String(e)}});
});
(function () {
  var shell = window.__LARKSPIN__;
  if (!shell) return;
  shell.listen("test://echo", function (payload) { shell.invoke("test_heard", payload); })
    .then(function () { return shell.invoke("test_bridge", {value: "ok"}); })
    .then(function (answer) { return shell.invoke("test_answered", {value: answer}); })
    .then(function () { return shell.invoke("no_such_command"); })
    .catch(function (reason) { shell.invoke("test_refused", {value: typeof reason + " " + String(reason)}); });
})();
)JS";

std::string text_arg(const nlohmann::json& args, const char* key) {
  if (args.is_object() && args.contains(key) && args[key].is_string()) return args[key].get<std::string>();
  return "<none>";
}

// Messages of the test build's own hooks. Returns whether the message was one of them.
bool dispatch_test_hook(platform::App& app, const std::string& name, const nlohmann::json& args,
                        platform::Invocation& invocation) {
  if (name == "fixture_loaded") {
    log_line("page loaded");
    invocation.reply.resolve("true");
    if (platform::Window* window = app.window(invocation.window_label)) {
      window->web_view().evaluate_script(TEST_PROBE_SCRIPT);
    }
    return true;
  }
  if (name == "test_csp") {
    if (args.is_object() && args.contains("csp") && args["csp"].is_string()) {
      log_line("test: index.html policy header: " + args["csp"].get<std::string>());
    } else {
      log_line("test: index.html policy header unreadable");
    }
    invocation.reply.resolve("null");
    return true;
  }
  if (name == "test_bridge") {
    emit_event(app, "test://echo", nlohmann::json{{"value", text_arg(args, "value")}});
    invocation.reply.resolve("\"pong\"");
    return true;
  }
  if (name == "test_heard" || name == "test_answered" || name == "test_refused") {
    std::string what = name == "test_heard"      ? "event heard"
                       : name == "test_answered" ? "answered"
                                                 : "refused";
    log_line("test: bridge " + what + " " + text_arg(args, "value"));
    invocation.reply.resolve("null");
    return true;
  }
  return false;
}

}  // namespace

bool test_hooks_enabled() {
#ifdef LARKSPIN_TEST_HOOKS_BUILD
  const char* value = std::getenv("LARKSPIN_TEST_HOOKS");
  return value != nullptr && std::strcmp(value, "1") == 0;
#else
  return false;
#endif
}

void dispatch_command(platform::App& app, platform::Invocation invocation) {
  // Only the application's own page in the "main" window may talk to the shell.
  platform::Window* window = app.window(invocation.window_label);
  if (invocation.window_label != MAIN_WINDOW_LABEL || window == nullptr ||
      !core::is_in_app_url(window->web_view().url())) {
    invocation.reply.reject("not_allowed");
    return;
  }
  nlohmann::json message = nlohmann::json::parse(invocation.message_json, nullptr, false);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    invocation.reply.reject("invalid message");
    return;
  }
  std::string name = message["cmd"].get<std::string>();
  nlohmann::json args = message.contains("args") ? message["args"] : nlohmann::json::object();
  if (test_hooks_enabled() && dispatch_test_hook(app, name, args, invocation)) return;
  // The page commands arrive with the page bridge; until then every name is unknown.
  invocation.reply.reject("unknown command");
}

}  // namespace larkspin::desktop
