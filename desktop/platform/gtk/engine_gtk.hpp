// The web engine's drawing and cache settings, and what the machine offers for drawing.
#pragma once

#include <webkit2/webkit2.h>

#include "platform/window.hpp"

namespace larkspin::platform::gtk {

// The render nodes under /dev/dri and the kernel driver of each (from sysfs; "unknown" when sysfs does not
// say, as in some containers). Loads no GL driver.
GraphicsFacts probe_graphics();

// Puts `engine` on the view's settings and the context's cache model; called before the view loads.
void apply_engine_settings(WebKitWebContext* context, WebKitSettings* settings, const EngineSettings& engine);

}  // namespace larkspin::platform::gtk
