/*
 * Builds the menu bar and the tray menu from one language's row of the label tables and answers
 * clicks on the tray. A language change stores the row first, then rebuilds the menu bar and, when
 * there is a tray icon, its tooltip and menu from that same row. A platform failure on the way
 * does not undo the choice: the menu bar's is logged, the tray's ignored.
 */
#include "menus/menus.hpp"

#include <cstdlib>

#include "exits/exits.hpp"
#include "language/language.hpp"
#include "larkspin/core/labels.hpp"
#include "log/log.hpp"
#include "state/state.hpp"
#include "window/main_window.hpp"

namespace larkspin::desktop {

std::optional<platform::Shortcut> shortcut_of(platform::MenuAction action) {
  using platform::MenuAction;
  switch (action) {
    case MenuAction::Quit:
      return platform::Shortcut{"q", true};
    case MenuAction::CloseWindow:
      return platform::Shortcut{"w", true};
    case MenuAction::Minimize:
      return platform::Shortcut{"m", true};
    case MenuAction::EnterFullScreen:
      // The flag is the Ctrl modifier: set for the letter keys, off here because F11 works alone.
      return platform::Shortcut{"F11", false};
    case MenuAction::Reload:
      return platform::Shortcut{"r", true};
    default:
      // The editing keys (Ctrl+C, Ctrl+V, Ctrl+Z, ...) stay the web view's own, so they reach the text
      // field that has the focus; every other item has no key.
      return std::nullopt;
  }
}

platform::MenuBarSpec menu_bar_spec(std::size_t index, const std::string& app_name,
                                    const std::string& version) {
  using platform::MenuAction;
  const core::MenuLabels& l = core::MENU_LABELS.at(index);
  // The key comes from shortcut_of by action, so CloseWindow, which stands in both the file and
  // the window submenu, has the same shortcut in each.
  auto item = [](MenuAction action, std::string_view text) {
    return platform::MenuItem{action, std::string(text), shortcut_of(action)};
  };
  auto sep = [] { return platform::MenuItem{MenuAction::Separator, {}}; };
  platform::MenuBarSpec spec;
  spec.about = {app_name, version};
  spec.right_to_left = core::is_right_to_left(index);
  // The first submenu is titled with the application name as passed in, the others with labels of
  // the row; help has a title but no items.
  spec.submenus = {
      {app_name,
       {item(MenuAction::About, l.about), sep(), item(MenuAction::Services, l.services), sep(),
        item(MenuAction::Hide, l.hide), item(MenuAction::HideOthers, l.hide_others), sep(),
        item(MenuAction::Quit, l.quit_app)}},
      {std::string(l.file), {item(MenuAction::CloseWindow, l.close_window)}},
      {std::string(l.edit),
       {item(MenuAction::Undo, l.undo), item(MenuAction::Redo, l.redo), sep(), item(MenuAction::Cut, l.cut),
        item(MenuAction::Copy, l.copy), item(MenuAction::Paste, l.paste),
        item(MenuAction::SelectAll, l.select_all)}},
      // Reload is the way back to a working page whatever happened to it (its page process ended twice,
      // and the message offering to reload was closed).
      {std::string(l.view),
       {item(MenuAction::Reload, core::WINDOW_LABELS.at(index).reload),
        item(MenuAction::EnterFullScreen, l.enter_full_screen)}},
      {std::string(l.window),
       {item(MenuAction::Minimize, l.minimize), item(MenuAction::Zoom, l.zoom), sep(),
        item(MenuAction::CloseWindow, l.close_window)}},
      {std::string(l.help), {}},
  };
  return spec;
}

void set_menu_bar(platform::App& app, std::size_t index, const std::string& app_name,
                  const std::string& version) {
  platform::Status status = app.menu_bar().set(menu_bar_spec(index, app_name, version));
  if (!status) log_line("menu bar stays as it was: " + status.error());
}

// The ids are the same in every language because on_tray_menu_event matches on them; only the
// visible text follows the row.
std::vector<platform::TrayMenuItem> tray_menu_items(std::size_t index) {
  const core::LanguageLabels& row = core::TRAY_LABELS.at(index);
  return {{std::string(TRAY_OPEN_ID), std::string(row.open)},
          {std::string(TRAY_QUIT_ID), std::string(row.quit)}};
}

core::Status language_set(platform::App& app, Shell& shell, std::string_view language) {
  std::optional<std::size_t> index = core::find_language(language);
  if (!index) return core::fail("language: unknown");
  // From here on resolve_language returns this row, so later notifications and badge tooltips
  // follow the choice as well.
  shell.chosen_language.with([&](std::optional<std::size_t>& chosen) { chosen = index; });
  const platform::AppContext& context = app.app_context();
  set_menu_bar(app, *index, context.product_name, context.version);
  // The tooltip text contains the unread count, so it is made again from the number badge_set
  // stored last.
  std::uint32_t count = shell.unread.with([](std::uint32_t& unread) { return unread; });
  if (platform::TrayIcon* tray = app.tray(TRAY_ID)) {
    (void)tray->set_tooltip(core::unread_title(*index, count));
    (void)tray->set_menu(tray_menu_items(*index));
  }
  return core::Done{};
}

void on_tray_menu_event(platform::App& app, const std::string& item_id) {
  if (item_id == TRAY_OPEN_ID) {
    focus_main_window(app);
  } else if (item_id == TRAY_QUIT_ID) {
    // Done before app.exit because the fallback, std::_Exit, ends the process at once without
    // destructors or exit handlers, and the run marker must be gone by then. Should an Exit event
    // follow on the normal path, applying the rule again just repeats the flag and the removal.
    apply_clean_exit(app.state<Shell>());
    if (!app.exit(0)) std::_Exit(0);
  }
}

void on_tray_icon_event(platform::App& app, const platform::TrayIconEvent& event) {
  // A click arrives as a press and a release; acting on the release alone raises the window once
  // per click.
  if (event.kind == platform::TrayIconEvent::Kind::Click && event.button == platform::MouseButton::Left &&
      event.state == platform::ButtonState::Up) {
    focus_main_window(app);
  }
}

}  // namespace larkspin::desktop
