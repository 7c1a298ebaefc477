// The menu bar and the tray item, in the shell's language (language/language.hpp).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/application.hpp"

namespace larkspin::desktop {

class Shell;

inline constexpr std::string_view TRAY_ID = "main";
inline constexpr std::string_view TRAY_OPEN_ID = "open";
inline constexpr std::string_view TRAY_QUIT_ID = "quit";

// The keyboard shortcut of a menu item: Ctrl+Q quits, Ctrl+W closes (hides) the window, Ctrl+M minimizes
// it, F11 toggles full screen. The editing items have none: their keys go to the web view.
std::optional<platform::Shortcut> shortcut_of(platform::MenuAction action);

// The menu bar in language `index` (0 to 19), each item with its shortcut_of.
platform::MenuBarSpec menu_bar_spec(std::size_t index, const std::string& app_name,
                                    const std::string& version);

// Builds and installs the menu bar; a failure is logged "menu bar stays as it was: {}".
void set_menu_bar(platform::App& app, std::size_t index, const std::string& app_name,
                  const std::string& version);

// The two tray items ("open", "quit") in language `index`.
std::vector<platform::TrayMenuItem> tray_menu_items(std::size_t index);

// The body of `language_set`: an exact code of the label tables, or "language: unknown" with nothing
// changed. Stores the choice, rebuilds the menu bar and, when the tray icon exists, its tooltip for the
// stored unread count and its menu. Returns the failure text, or nothing.
core::Status language_set(platform::App& app, Shell& shell, std::string_view language);

// "open" brings the window forward; "quit" applies the clean-exit rule and ends with status 0.
void on_tray_menu_event(platform::App& app, const std::string& item_id);

// The release of a left click brings the window forward; every other tray event does nothing.
void on_tray_icon_event(platform::App& app, const platform::TrayIconEvent& event);

}  // namespace larkspin::desktop
