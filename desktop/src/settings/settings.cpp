/*
 * Turns environment variables, read through the lookup the caller passes, into one Settings value,
 * and keeps that lookup in the value for later live reads. The variables meant for tests are
 * consulted only once the test-hook switch has come out true.
 */
#include "settings/settings.hpp"

namespace larkspin::desktop {

bool test_hooks_built() {
#ifdef LARKSPIN_TEST_HOOKS_BUILT
  return true;
#else
  return false;
#endif
}

Settings read_settings(const EnvLookup& env) {
  Settings settings;
  settings.live = env;
  settings.server = env("LARKSPIN_SERVER");
  if (auto dir = env("LARKSPIN_CRASH_DIR"); dir && !dir->empty()) settings.crash_dir = std::move(dir);
  settings.no_open = env("LARKSPIN_NO_OPEN").has_value();
  settings.hardware_acceleration = env("LARKSPIN_HW_ACCELERATION");
  settings.cache_model = env("LARKSPIN_CACHE_MODEL");
  if (auto host = env("LARKSPIN_UPDATE_HOST"); host && !host->empty()) settings.update_host = std::move(host);
  // Set but empty counts as not forced. The driver check below can only turn the flag on, so
  // LIBGL_ALWAYS_SOFTWARE=0 with GALLIUM_DRIVER=llvmpipe still ends as true.
  if (auto software = env("LIBGL_ALWAYS_SOFTWARE"))
    settings.software_gl_forced = !software->empty() && *software != "0" && *software != "false";
  if (auto driver = env("GALLIUM_DRIVER"); driver && (*driver == "llvmpipe" || *driver == "softpipe" ||
                                                      *driver == "swrast"))
    settings.software_gl_forced = true;
  settings.test_hooks = test_hooks_built() && env("LARKSPIN_TEST_HOOKS") == std::optional<std::string>("1");
  if (settings.test_hooks) {
    settings.it_probe = env("LARKSPIN_IT_PROBE");
    if (auto key = env("LARKSPIN_UPDATE_PUBKEY"); key && !key->empty())
      settings.update_pubkey = std::move(key);
    // At most nine digits means at most 999999999, so stoull can neither overflow nor meet text it
    // cannot parse.
    if (auto ttl = env("LARKSPIN_NOTIFY_LINK_TTL_MS_FOR_TESTING");
        ttl && !ttl->empty() && ttl->size() <= 9 && ttl->find_first_not_of("0123456789") == std::string::npos)
      settings.notify_link_ttl_ms = std::stoull(*ttl);
  }
  return settings;
}

}  // namespace larkspin::desktop
