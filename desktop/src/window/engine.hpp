// How the web engine draws and caches, chosen once for the machine before the main window is built.
//
// Without a GPU (software GL only: no render node of a real GPU, or the GL loader told to use its software
// renderer) the engine's accelerated compositing runs on a software rasteriser: it costs a GL stack in the
// web process, a larger start and more memory, and buys nothing. There the web view gets no accelerated
// compositing at all. With a GPU the engine keeps its own policy. The page is one application that loads
// its own assets from the shell once, so the engine keeps no page or resource cache for going back.
#pragma once

#include <optional>
#include <string>

#include "platform/application.hpp"
#include "settings/settings.hpp"

namespace larkspin::desktop {

// What was chosen and why, for the log.
struct EngineChoice {
  platform::EngineSettings settings;
  // A few words on why the acceleration policy is what it is ("software GL only", "GPU", "set by
  // LARKSPIN_HW_ACCELERATION").
  std::string reason;
};

// Whether the machine draws GL in hardware: some render node belongs to a driver of a real GPU (not one of
// the kernel's virtual ones without rendering), and the GL loader is not told to use software.
bool has_hardware_gl(const platform::GraphicsFacts& facts, bool software_gl_forced);

// The choice for these facts and settings; LARKSPIN_HW_ACCELERATION "never", "always" or "default"
// overrides the acceleration policy, LARKSPIN_CACHE_MODEL "document-viewer", "document-browser" or
// "web-browser" the cache model.
EngineChoice choose_engine(const platform::GraphicsFacts& facts, const Settings& settings);

// The log text of a choice: "engine: hardware acceleration never (software GL only), cache model
// document viewer".
std::string describe(const EngineChoice& choice);

// Asks the platform once, chooses, logs the choice and answers its settings.
platform::EngineSettings engine_settings_for(platform::App& app, const Settings& settings);

}  // namespace larkspin::desktop
