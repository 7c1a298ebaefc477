// A release build: no test hooks, whatever the environment says.
#include "commands/test_hooks.hpp"

namespace larkspin::desktop {

bool dispatch_test_hook(platform::App&, const Settings&, const std::string&, const nlohmann::json&,
                        platform::Invocation&) {
  return false;
}

}  // namespace larkspin::desktop
