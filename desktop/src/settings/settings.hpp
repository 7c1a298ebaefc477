// The shell's settings from its environment: every LARKSPIN_* variable is read once, at start-up, into one
// value that start-up hands down (to set-up, the Shell state, the updater source, the window).
//
// Two switches stay live: LARKSPIN_NO_NOTIFY and LARKSPIN_NOTIFY_PRETEND are tested for presence at every
// notification, so that a test (or a user's debugger) can turn notifications off in a running shell. The
// settings carry the reader those tests use instead of a value read once.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "crash/crash_dir.hpp"

namespace larkspin::desktop {

// Whether this build carries the test hooks (LARKSPIN_TEST_HOOKS=ON at configuration): only then does
// LARKSPIN_TEST_HOOKS=1 turn them on, and only then are the settings that tests alone use read.
bool test_hooks_built();

struct Settings {
  // LARKSPIN_SERVER as it stands (start-up trims and checks it); absent when unset.
  std::optional<std::string> server;
  // LARKSPIN_CRASH_DIR when set and not empty.
  std::optional<std::string> crash_dir;
  // LARKSPIN_NO_OPEN present: outside links are logged, not opened.
  bool no_open = false;
  // LARKSPIN_HW_ACCELERATION: "never", "always", "default" (the engine's own policy); unset or anything
  // else lets the shell choose for the machine.
  std::optional<std::string> hardware_acceleration;
  // LARKSPIN_CACHE_MODEL: "document-viewer", "document-browser" or "web-browser" in place of the shell's
  // choice of the engine's cache model; anything else is ignored.
  std::optional<std::string> cache_model;
  // The GL loader is told to use its software renderer (LIBGL_ALWAYS_SOFTWARE set and not "0" or "false",
  // or GALLIUM_DRIVER naming llvmpipe, softpipe or swrast): GL is then software only, GPU or not.
  bool software_gl_forced = false;
  // LARKSPIN_TEST_HOOKS is "1" and this build has its test hooks; always false in a release build.
  bool test_hooks = false;
  // LARKSPIN_IT_PROBE: the probe the test page runs next (test hooks only).
  std::optional<std::string> it_probe;
  // LARKSPIN_UPDATE_HOST when set and not empty: the update host in place of the configured one (a host,
  // an https origin, or a plain http origin on this machine's loopback address).
  std::optional<std::string> update_host;
  // LARKSPIN_UPDATE_PUBKEY when set and not empty: the key that verifies releases in place of the
  // configured one, for a test that signs its own release (test hooks only).
  std::optional<std::string> update_pubkey;
  // LARKSPIN_NOTIFY_LINK_TTL_MS_FOR_TESTING: a notification link's lifetime in whole milliseconds in place
  // of the standard 15 s, so that an integration run can see a late return without waiting it out (test
  // hooks only; anything but 1 to 9 digits is ignored).
  std::optional<std::uint64_t> notify_link_ttl_ms;
  // Reads a variable at the moment of the call; used for the two notification switches only.
  EnvLookup live = process_environment;

  // Whether LARKSPIN_NO_NOTIFY is present now.
  bool notifications_off() const { return live("LARKSPIN_NO_NOTIFY").has_value(); }
  // Whether LARKSPIN_NOTIFY_PRETEND is present now.
  bool notifications_pretended() const { return live("LARKSPIN_NOTIFY_PRETEND").has_value(); }
};

// Reads every setting through `env` (the process environment by default).
Settings read_settings(const EnvLookup& env = process_environment);

}  // namespace larkspin::desktop
