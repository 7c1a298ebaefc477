#include "commands/dispatch.hpp"

#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>

#include "larkspin/core/external.hpp"
#include "log/log.hpp"
#include "window/focus.hpp"

namespace larkspin::desktop {

namespace {

// Asks the page for the policy header its own document was served with; the answer comes back as the
// test message "test_csp". Runs as a script of the shell, not of the page.
constexpr std::string_view CSP_PROBE_SCRIPT = R"JS(
fetch(location.href).then(function (r) {
  window.webkit.messageHandlers.larkspin.postMessage(
      {cmd: "test_csp", args: {csp: r.headers.get("content-security-policy") || ""}});
}).catch(function (e) {
  window.webkit.messageHandlers.larkspin.postMessage({cmd: "test_csp", args: {error: String(e)}});
});
)JS";

// Messages of the test build's own hooks. Returns whether the message was one of them.
bool dispatch_test_hook(platform::App& app, const std::string& name, const nlohmann::json& args,
                        platform::Invocation& invocation) {
  if (name == "fixture_loaded") {
    log_line("page loaded");
    invocation.reply.resolve("true");
    if (platform::Window* window = app.window(invocation.window_label)) {
      window->web_view().evaluate_script(CSP_PROBE_SCRIPT);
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
