// The test build's hooks. Linked only into builds configured with LARKSPIN_TEST_HOOKS=ON; release builds
// link no_test_hooks.cpp instead.
#include "commands/test_hooks.hpp"

#include "events/events.hpp"
#include "log/log.hpp"

namespace larkspin::desktop {

namespace {

// Run in the page by the shell once the test page has loaded: asks for the policy header the page's own
// document was served with (answered as "test_csp"), and goes once round the page-side interface: a
// listener, a command whose answer comes back as "test_answered", the event that command sends (heard as
// "test_heard"), and a command that is refused (its reason comes back as "test_refused").
constexpr std::string_view TEST_PROBE_SCRIPT = R"JS(
fetch(location.href).then(function (r) {
  window.__LARKSPIN__.invoke("test_csp", {csp: r.headers.get("content-security-policy") || ""});
}).catch(function (e) {
  window.__LARKSPIN__.invoke("test_csp", {error: String(e)});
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

}  // namespace

bool dispatch_test_hook(platform::App& app, const Settings& settings, const std::string& name,
                        const nlohmann::json& args, platform::Invocation& invocation) {
  if (name == "fixture_loaded") {
    log_line("page loaded");
    // LARKSPIN_IT_PROBE names the probe the test page runs next; none by default.
    const std::optional<std::string>& probe = settings.it_probe;
    invocation.reply.resolve(
        probe ? nlohmann::json(*probe).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
              : std::string("true"));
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
  if (name == "test_log") {
    log_line("test: page " + text_arg(args, "value"));
    invocation.reply.resolve("null");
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

}  // namespace larkspin::desktop
