// The menu-bar and tray roles.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/types.hpp"

namespace larkspin::platform {

// The platform's predefined menu items; each performs the system's standard action of its kind.
enum class MenuAction {
  About,
  Services,
  Hide,
  HideOthers,
  Quit,
  CloseWindow,
  Undo,
  Redo,
  Cut,
  Copy,
  Paste,
  SelectAll,
  EnterFullScreen,
  Reload,  // loads the window's page again, also after its page process ended
  Minimize,
  Zoom,
  Separator,
};

// A keyboard shortcut of a menu item: `key` is a key name ("q", "w", "F11"); with `primary` the platform's
// primary modifier is held with it (Control here, Command on macOS).
struct Shortcut {
  std::string key;
  bool primary = false;

  friend bool operator==(const Shortcut&, const Shortcut&) = default;
};

struct MenuItem {
  MenuAction action;
  std::string text;  // ignored for separators
  // Pressed in the window, it runs the item. Two items with the same shortcut run the first of them.
  std::optional<Shortcut> shortcut = std::nullopt;
};

struct Submenu {
  std::string title;
  std::vector<MenuItem> items;
};

struct AboutData {
  std::string name;
  std::string version;
};

struct MenuBarSpec {
  AboutData about;
  std::vector<Submenu> submenus;  // in display order
  // Laid out from right to left (submenus and their items mirrored), for a language written that way.
  bool right_to_left = false;
};

class MenuBar {
 public:
  virtual ~MenuBar() = default;
  // Installs `spec` as the menu bar of every window of the application, replacing the previous one. On
  // failure the previous menu bar stays and the error is returned.
  virtual Status set(const MenuBarSpec& spec) = 0;
};

struct TrayMenuItem {
  std::string id;
  std::string text;
};

enum class MouseButton { Left, Right, Middle };
enum class ButtonState { Down, Up };

// A mouse event on the tray icon, as far as the platform reports it.
struct TrayIconEvent {
  enum class Kind { Click, DoubleClick, Enter, Move, Leave } kind = Kind::Click;
  MouseButton button = MouseButton::Left;
  ButtonState state = ButtonState::Up;
};

struct TraySpec {
  std::string id;
  std::string tooltip;
  std::vector<TrayMenuItem> menu;
  std::optional<Image> icon;
  bool menu_on_left_click = false;
  // The id of the selected menu item; main thread.
  std::function<void(const std::string& item_id)> on_menu_event;
  // A mouse event on the icon; main thread. Backends that cannot see clicks never call it.
  std::function<void(const TrayIconEvent&)> on_icon_event;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual std::string id() const = 0;
  virtual Status set_tooltip(const std::string& text) = 0;
  virtual Status set_menu(const std::vector<TrayMenuItem>& items) = 0;
};

}  // namespace larkspin::platform
