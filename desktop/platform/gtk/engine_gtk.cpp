// pkg-config: webkit2gtk-4.1
#include "platform/gtk/engine_gtk.hpp"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "platform/gtk/internal.hpp"

namespace larkspin::platform::gtk {

// Lists the machine's render nodes from the file system and turns the shell's engine choices into
// WebKit calls. The two parts share no state: the probe only reports, through GtkApp::graphics,
// and the settings function acts only on the choices it is handed.
GraphicsFacts probe_graphics() {
  GraphicsFacts facts;
  std::error_code error;
  std::vector<std::string> nodes;
  // With the error code, a missing /dev/dri gives an empty range instead of an exception, so the
  // driver list stays empty.
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", error)) {
    std::string name = entry.path().filename().string();
    if (name.rfind("renderD", 0) == 0) nodes.push_back(name);
  }
  // Directory order is unspecified; sorting keeps the result stable between runs.
  std::sort(nodes.begin(), nodes.end());
  for (const std::string& node : nodes) {
    std::error_code link_error;
    // The link's last component names the driver: a target ending in drivers/i915 yields "i915".
    auto driver = std::filesystem::read_symlink("/sys/class/drm/" + node + "/device/driver", link_error);
    facts.render_node_drivers.push_back(link_error ? std::string("unknown") : driver.filename().string());
  }
  return facts;
}

void apply_engine_settings(WebKitWebContext* context, WebKitSettings* settings, const EngineSettings& engine) {
  switch (engine.acceleration) {
    case AccelerationPolicy::Never:
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
      break;
    case AccelerationPolicy::Always:
      webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
      break;
    // No call is made, so the settings object keeps the value it already has.
    case AccelerationPolicy::EngineDefault:
      break;
  }
  // The cache model belongs to the context, so it applies to every view sharing it, and the last
  // call wins.
  switch (engine.cache_model) {
    case CacheModel::DocumentViewer:
      webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
      break;
    case CacheModel::DocumentBrowser:
      webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
      break;
    case CacheModel::WebBrowser:
      webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
      break;
    case CacheModel::EngineDefault:
      break;
  }
}

GraphicsFacts GtkApp::graphics() { return probe_graphics(); }

}  // namespace larkspin::platform::gtk
