// The shell's own language choice, the menu bar it builds, and the tray icon's clicks.
#include "menus/menus.hpp"

#include <gtest/gtest.h>

#include "language/language.hpp"
#include "larkspin/core/labels.hpp"
#include "support.hpp"

namespace larkspin::desktop {
namespace {

using testing::ShellHarness;
using Lines = std::vector<std::string>;

// Turns an index into its language code, so failures read as codes. An index outside the table
// throws instead of reading past its end.
std::string code_of(std::size_t index) { return std::string(core::TRAY_LABELS.at(index).code); }

TEST(ResolveLanguage, FollowsTheSystemListByItsRules) {
  // For Chinese the region outranks the script: "zh-Hans-HK" gives zh-TW although Hans alone would
  // suggest zh-CN, which is also what plain "zh" gives. The codes tl and in map to fil and id. An
  // entry without a match is skipped, so "nb-NO" followed by "de-DE" gives de, and a list that
  // yields nothing ends at en. Case and underscores make no difference.
  struct Case {
    Lines system;
    const char* code;
  } cases[] = {
      {{"zh-Hant-HK"}, "zh-TW"}, {{"zh-HK"}, "zh-TW"},
      {{"zh_TW"}, "zh-TW"},      {{"zh-Hans-HK"}, "zh-TW"},
      {{"zh"}, "zh-CN"},         {{"zh-Hans-CN"}, "zh-CN"},
      {{"zh-SG"}, "zh-CN"},      {{"tl-PH"}, "fil"},
      {{"fil-PH"}, "fil"},       {{"in"}, "id"},
      {{"in-ID"}, "id"},         {{"pt-BR"}, "pt"},
      {{"EN-us"}, "en"},         {{"nb-NO", "de-DE"}, "de"},
      {{"nb-NO"}, "en"},         {{}, "en"},
      {{"", "-ko", "ko"}, "ko"}, {{"ja_JP.UTF-8"}, "ja"},
  };
  for (const Case& c : cases) {
    // A new shell for each row, so that no language choice carries over.
    ShellHarness h;
    h.app.languages = c.system;
    EXPECT_EQ(code_of(resolve_language(h.app, *h.shell)), c.code) << (c.system.empty() ? "" : c.system[0]);
  }
}

TEST(ResolveLanguage, ThePagesChoiceWinsAndTheSystemListIsReadAfresh) {
  ShellHarness h;
  h.app.languages = {"fr-FR"};
  EXPECT_EQ(code_of(resolve_language(h.app, *h.shell)), "fr");
  // Changed without telling the shell, so the second answer shows that the list is not remembered
  // from the first call.
  h.app.languages = {"ru"};
  EXPECT_EQ(code_of(resolve_language(h.app, *h.shell)), "ru");
  EXPECT_EQ(language_set(h.app, *h.shell, "ko").failure(), std::nullopt);
  EXPECT_EQ(code_of(resolve_language(h.app, *h.shell)), "ko");
  // Languages are set by code and not by name. The refused call must leave the earlier "ko" in
  // force, which the last line checks.
  EXPECT_EQ(language_set(h.app, *h.shell, "Korean").failure(), "language: unknown");
  EXPECT_EQ(code_of(resolve_language(h.app, *h.shell)), "ko");
}

TEST(MenuBar, HasTheSixSubmenusInOrderWithTheRowsTexts) {
  // Dereferenced without a check, so "ja" must be in the language table.
  std::size_t ja = *core::find_language("ja");
  platform::MenuBarSpec spec = menu_bar_spec(ja, "Tidewren", "0.1.33");
  const core::MenuLabels& l = core::MENU_LABELS[ja];
  ASSERT_EQ(spec.submenus.size(), 6u);
  Lines titles;
  for (const auto& submenu : spec.submenus) titles.push_back(submenu.title);
  EXPECT_EQ(titles, (Lines{"Tidewren", std::string(l.file), std::string(l.edit), std::string(l.view),
                           std::string(l.window), std::string(l.help)}));
  // These counts include separators, which the next test skips when it counts items.
  EXPECT_EQ(spec.submenus[0].items.size(), 8u);
  EXPECT_EQ(spec.submenus[2].items[3].action, platform::MenuAction::Cut);
  EXPECT_EQ(spec.submenus[2].items[3].text, l.cut);
  // Help has a title in the bar but no items of its own.
  EXPECT_TRUE(spec.submenus[5].items.empty());
  EXPECT_EQ(spec.about.version, "0.1.33");
}

// Every language's menu bar, as installed on the fake: quit, close, minimize and full screen have their keys,
// with the row's texts; the editing items have none, so their keys stay with the page's text fields.
TEST(MenuBar, CarriesTheWindowKeysAndLeavesTheEditingKeysToThePage) {
  using platform::MenuAction;
  using platform::Shortcut;
  // The index is shared by MENU_LABELS, WINDOW_LABELS and the menu functions, so the tables must
  // list the languages in the same order.
  for (std::size_t index = 0; index < core::MENU_LABELS.size(); ++index) {
    const core::MenuLabels& l = core::MENU_LABELS[index];
    SCOPED_TRACE(l.code);
    ShellHarness h;
    set_menu_bar(h.app, index, "Tidewren", "0.1.33");
    ASSERT_TRUE(h.app.menu.installed.has_value());
    // What is compared for an item that has a key.
    struct Seen {
      MenuAction action;
      std::string text;
      std::optional<Shortcut> shortcut;
    };
    std::vector<Seen> keyed;
    std::size_t items = 0;
    for (const auto& submenu : h.app.menu.installed->submenus) {
      for (const auto& item : submenu.items) {
        if (item.action == MenuAction::Separator) continue;
        ++items;
        if (item.shortcut) keyed.push_back({item.action, item.text, item.shortcut});
      }
    }
    EXPECT_EQ(items, 17u);
    // Six keyed items for five different keys, because closing the window is offered twice with
    // the same text and key. The assertion also keeps the index into the wanted list within range.
    ASSERT_EQ(keyed.size(), 6u);
    // Listed in the order in which the bar is walked, submenu by submenu. The flag is true for the
    // letter keys and false for F11, which works alone. Reload takes its text from the window
    // labels, not the menu labels.
    const Seen wanted[] = {
        {MenuAction::Quit, std::string(l.quit_app), Shortcut{"q", true}},
        {MenuAction::CloseWindow, std::string(l.close_window), Shortcut{"w", true}},
        {MenuAction::Reload, std::string(core::WINDOW_LABELS[index].reload), Shortcut{"r", true}},
        {MenuAction::EnterFullScreen, std::string(l.enter_full_screen), Shortcut{"F11", false}},
        {MenuAction::Minimize, std::string(l.minimize), Shortcut{"m", true}},
        {MenuAction::CloseWindow, std::string(l.close_window), Shortcut{"w", true}},
    };
    for (std::size_t i = 0; i < keyed.size(); ++i) {
      EXPECT_EQ(keyed[i].action, wanted[i].action) << i;
      EXPECT_EQ(keyed[i].text, wanted[i].text) << i;
      EXPECT_EQ(keyed[i].shortcut, wanted[i].shortcut) << i;
    }
    // The Edit submenu, third in the order checked above. Its seven entries here include any
    // separators.
    const auto& edit = h.app.menu.installed->submenus[2];
    ASSERT_EQ(edit.items.size(), 7u);
    for (const auto& item : edit.items) EXPECT_FALSE(item.shortcut.has_value()) << item.text;
  }
}

TEST(MenuBar, IsLaidOutRightToLeftForArabicOnly) {
  for (std::size_t index = 0; index < core::MENU_LABELS.size(); ++index) {
    ShellHarness h;
    set_menu_bar(h.app, index, "Tidewren", "0.1.33");
    ASSERT_TRUE(h.app.menu.installed.has_value());
    // Compared in both directions: Arabic must set the flag and the other languages must leave it
    // unset.
    EXPECT_EQ(h.app.menu.installed->right_to_left, core::MENU_LABELS[index].code == "ar")
        << core::MENU_LABELS[index].code;
  }
}

TEST(TrayIcon, OnlyTheReleaseOfALeftClickBringsTheWindowForward) {
  using Kind = platform::TrayIconEvent::Kind;
  using platform::ButtonState;
  using platform::MouseButton;
  struct Case {
    platform::TrayIconEvent event;
    bool focuses;
  } cases[] = {
      {{Kind::Click, MouseButton::Left, ButtonState::Up}, true},
      {{Kind::Click, MouseButton::Left, ButtonState::Down}, false},
      {{Kind::Click, MouseButton::Right, ButtonState::Up}, false},
      {{Kind::Click, MouseButton::Middle, ButtonState::Up}, false},
      {{Kind::DoubleClick, MouseButton::Left, ButtonState::Up}, false},
      {{Kind::Enter, MouseButton::Left, ButtonState::Up}, false},
      {{Kind::Move, MouseButton::Left, ButtonState::Up}, false},
      {{Kind::Leave, MouseButton::Left, ButtonState::Up}, false},
  };
  // Each event gets its own shell, so the calls of the first row cannot make a later one look as
  // if it had focused the window.
  for (const Case& c : cases) {
    ShellHarness h;
    h.make_main_window();
    on_tray_icon_event(h.app, c.event);
    EXPECT_EQ(!h.app.calls.empty(), c.focuses) << static_cast<int>(c.event.kind);
  }
  ShellHarness h;
  h.make_main_window();
  on_tray_menu_event(h.app, "open");
  // Three calls: show, unminimize and set_focus, the same requests that the tray icon click makes.
  EXPECT_EQ(h.app.calls_starting("window main").size(), 3u);
  h.app.calls.clear();
  // Ids are case-sensitive, so "Open" is an unknown item and does nothing.
  on_tray_menu_event(h.app, "Open");
  EXPECT_TRUE(h.app.calls.empty());
}

}  // namespace
}  // namespace larkspin::desktop
