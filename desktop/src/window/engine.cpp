/*
 * Turns the machine's graphics facts and the user's settings into an acceleration policy and a
 * cache model for the web engine. engine_settings_for drives the rest: it takes the facts from the
 * app, runs them through choose_engine, logs the description and hands back the settings alone.
 * The reason travels with the choice only as far as that log line. No state is kept here between
 * calls.
 */
#include "window/engine.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "log/log.hpp"

namespace larkspin::desktop {

namespace {

// Kernel DRM drivers that expose a render node but draw nothing in hardware: the virtual GEM and KMS
// drivers, and USB display adapters whose frames the CPU fills.
constexpr std::array<std::string_view, 5> NO_RENDERING_DRIVERS = {"vgem", "vkms", "udl", "evdi", "simpledrm"};

std::string_view policy_word(platform::AccelerationPolicy policy) {
  switch (policy) {
    case platform::AccelerationPolicy::Never:
      return "never";
    case platform::AccelerationPolicy::Always:
      return "always";
    case platform::AccelerationPolicy::EngineDefault:
      // Falls to the shared return, which also answers for a value outside the enumerators.
      break;
  }
  return "the engine's default";
}

std::string_view cache_word(platform::CacheModel model) {
  switch (model) {
    case platform::CacheModel::DocumentViewer:
      return "document viewer";
    case platform::CacheModel::DocumentBrowser:
      return "document browser";
    case platform::CacheModel::WebBrowser:
      return "web browser";
    case platform::CacheModel::EngineDefault:
      break;
  }
  return "the engine's default";
}

}  // namespace

// One qualifying driver is enough: "vgem" beside "amdgpu" gives true, while "vgem" alone or an
// empty list gives false.
bool has_hardware_gl(const platform::GraphicsFacts& facts, bool software_gl_forced) {
  if (software_gl_forced) return false;
  return std::any_of(facts.render_node_drivers.begin(), facts.render_node_drivers.end(),
                     [](const std::string& driver) {
                       // An empty name must be ruled out by itself, since it would otherwise pass
                       // for not being on the list.
                       return !driver.empty() && std::find(NO_RENDERING_DRIVERS.begin(), NO_RENDERING_DRIVERS.end(),
                                                           driver) == NO_RENDERING_DRIVERS.end();
                     });
}

EngineChoice choose_engine(const platform::GraphicsFacts& facts, const Settings& settings) {
  EngineChoice choice;
  // Settled before the acceleration policy, because a forced policy returns early and must carry
  // the cache model too.
  choice.settings.cache_model = platform::CacheModel::DocumentViewer;
  // The match is exact; other text keeps the document viewer model.
  if (const std::optional<std::string>& model = settings.cache_model) {
    if (*model == "document-browser") choice.settings.cache_model = platform::CacheModel::DocumentBrowser;
    if (*model == "web-browser") choice.settings.cache_model = platform::CacheModel::WebBrowser;
  }
  const std::optional<std::string>& forced = settings.hardware_acceleration;
  // A recognised word skips the hardware check, even with software GL forced. An unrecognised one
  // falls through to detection as if nothing were set.
  if (forced && (*forced == "never" || *forced == "always" || *forced == "default")) {
    choice.settings.acceleration = *forced == "never"    ? platform::AccelerationPolicy::Never
                                   : *forced == "always" ? platform::AccelerationPolicy::Always
                                                         : platform::AccelerationPolicy::EngineDefault;
    choice.reason = "set by LARKSPIN_HW_ACCELERATION";
    return choice;
  }
  if (has_hardware_gl(facts, settings.software_gl_forced)) {
    choice.settings.acceleration = platform::AccelerationPolicy::EngineDefault;
    choice.reason = "GPU";
  } else {
    choice.settings.acceleration = platform::AccelerationPolicy::Never;
    choice.reason = "software GL only";
  }
  return choice;
}

std::string describe(const EngineChoice& choice) {
  return "engine: hardware acceleration " + std::string(policy_word(choice.settings.acceleration)) + " (" +
         choice.reason + "), cache model " + std::string(cache_word(choice.settings.cache_model));
}

platform::EngineSettings engine_settings_for(platform::App& app, const Settings& settings) {
  EngineChoice choice = choose_engine(app.graphics(), settings);
  log_line(describe(choice));
  return choice.settings;
}

}  // namespace larkspin::desktop
