// The bodies of the short page commands that belong to the shell itself: its configuration, the page's
// readiness for deep links, and the gate to the system's opener.
#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "commands/dispatch.hpp"
#include "platform/application.hpp"

namespace larkspin::desktop {

class Shell;

// The system's preferred languages in its order, as it spells them; empty when it gives none.
std::vector<std::string> system_locales(platform::App& app);

// {"serverOrigin", "apiBase", "wsBase", "version", "platform", "updatesEnabled", "systemLocales"}, or
// "config: " + the name of the refusal start-up stored for the server address.
InlineAnswer shell_config(platform::App& app, Shell& shell);

// Makes the link holder ready, logs "ready ms={} held_links={}", delivers the held links in arrival order
// and answers {"pendingLinks": n}.
InlineAnswer shell_ready(platform::App& app, Shell& shell);

// null once the address was opened (or only logged), else the outside-link gate's text.
InlineAnswer open_external(platform::App& app, const std::string& url);

}  // namespace larkspin::desktop
