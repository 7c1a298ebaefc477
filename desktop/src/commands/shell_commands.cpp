/*
 * Answers the page's questions about the shell itself and opens external addresses for it. The
 * functions keep no state of their own: they read the Shell and the application handle, and pass
 * failures on as rejection text.
 */
#include "commands/shell_commands.hpp"

#include <chrono>

#include "larkspin/core/config.hpp"
#include "larkspin/package/app_config.hpp"
#include "links/links.hpp"
#include "log/log.hpp"
#include "policy/policy.hpp"
#include "state/state.hpp"

namespace larkspin::desktop {

std::vector<std::string> system_locales(platform::App& app) { return app.preferred_languages(); }

InlineAnswer shell_config(platform::App& app, Shell& shell) {
  // The configuration may have failed to load; value() is reached only after this check.
  if (!shell.server.ok())
    return core::fail("config: " + std::string(core::config_error_name(shell.server.error())));
  const core::ServerConfig& server = shell.server.value();
  nlohmann::ordered_json answer;
  answer["serverOrigin"] = server.server_origin;
  answer["apiBase"] = server.api_base;
  answer["wsBase"] = server.ws_base;
  answer["version"] = app.app_context().version;
  answer["platform"] = std::string(package::PLATFORM);
  answer["updatesEnabled"] = true;
  answer["systemLocales"] = system_locales(app);
  return answer;
}

InlineAnswer shell_ready(platform::App& app, Shell& shell) {
  // The links are moved out of the holder first and delivered after that access has ended, so
  // delivery does not run inside it.
  std::vector<core::DeepLink> taken =
      shell.links.with([](core::LinkHolder& holder) { return core::take_ready_links(holder); });
  log_line("ready ms=" + std::to_string(shell.ms_since_start()) +
           " held_links=" + std::to_string(taken.size()));
  for (const core::DeepLink& link : taken) deliver_link(app, link);
  nlohmann::ordered_json answer;
  // Counts the links delivered just above, so zero means that none were waiting.
  answer["pendingLinks"] = taken.size();
  return answer;
}

InlineAnswer open_external(platform::App& app, const std::string& url) {
  if (core::Status opened = open_external_url(app, url); !opened) return core::fail(opened.error());
  return nlohmann::ordered_json(nullptr);
}

}  // namespace larkspin::desktop
