// The process entry: which server the page uses, the state, the role registrations, the package built on
// its own thread, and the run loop.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "larkspin/package/context.hpp"
#include "platform/application.hpp"
#include "platform/keychain.hpp"
#include "state/state.hpp"

namespace larkspin::desktop {

// The start-up figures drawn from the server address text.
struct ServerChoice {
  ServerSettings server;
  std::string account;  // "session@" + origin, or "" when rejected
};

// LARKSPIN_SERVER trimmed when it is valid UTF-8 and not blank, else the built-in default (trimmed),
// checked by the server-address rules.
ServerChoice choose_server(const char* env_value, std::string_view default_origin);

// Builds the package on a thread with an 8 MiB stack and waits for it. On failure writes why and returns
// nothing; `exit_status` then holds the status to end with.
std::optional<package::ApplicationContext> build_package_on_big_stack(
    const std::function<package::ApplicationContext()>& build, int& exit_status);

// Start-up over a given platform, package builder and keychain (null: none, the secret store keeps its
// secrets in memory); returns the process's exit status.
int run_with(platform::AppBuilder& builder, const std::function<package::ApplicationContext()>& build_package,
             std::shared_ptr<platform::Keychain> keychain = nullptr);

// Start-up over the GTK platform and the built-in package; ends the process with its exit status.
[[noreturn]] void run();

}  // namespace larkspin::desktop
