/*
 * Assembles the application's fixed configuration from named constants and literals, a fresh copy
 * on each call, and gives out a view of the compiled-in window icon.
 */
#include "larkspin/package/app_config.hpp"

#include "larkspin/package/csp.hpp"
#include "window_icon_data.hpp"

namespace larkspin::package {

AppConfig app_config() {
  WindowConfig main_window;
  main_window.label = "main";
  main_window.create = false;
  main_window.url = "index.html";
  main_window.title = std::string(PRODUCT_NAME);
  main_window.width = 1200;
  main_window.height = 800;
  main_window.min_width = 800;
  main_window.min_height = 560;
  main_window.drag_drop_enabled = false;

  AppConfig config;
  config.product_name = std::string(PRODUCT_NAME);
  config.version = std::string(VERSION);
  config.identifier = std::string(IDENTIFIER);
  config.package_name = std::string(PACKAGE_NAME);
  config.windows.push_back(std::move(main_window));
  config.deep_link_schemes = {std::string(DEEP_LINK_SCHEME)};
  config.updater.endpoints = {};
  config.updater.pubkey = std::string(UPDATE_PUBKEY);
  config.updater.require_signed_version = true;
  // Left unset, which callers can tell apart from an explicit false.
  config.updater.allow_downgrades = std::nullopt;
  config.csp = std::string(CONTENT_SECURITY_POLICY);
  return config;
}

// The span only points at the compiled-in array: 32 x 32 pixels of 4 bytes each, 4096 bytes in
// all.
std::span<const std::uint8_t> window_icon_rgba() { return detail::WINDOW_ICON_RGBA; }

}  // namespace larkspin::package
