// The test build's own page messages, which the integration tests' page sends: "fixture_loaded" (logged
// as "page loaded"; answered with the probe the page runs next, or true), "test_log", and the round trip
// of the page-side interface ("test_csp", "test_bridge", "test_heard", "test_answered", "test_refused").
// The dispatcher offers a message here first when the settings have test hooks on.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

#include "platform/application.hpp"
#include "settings/settings.hpp"

namespace larkspin::desktop {

// Answers the message when it is one of the hooks' and returns true; otherwise returns false and leaves
// the invocation alone.
bool dispatch_test_hook(platform::App& app, const Settings& settings, const std::string& name,
                        const nlohmann::json& args, platform::Invocation& invocation);

}  // namespace larkspin::desktop
