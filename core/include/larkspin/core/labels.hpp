// The shell's own user-visible texts in its 20 languages: the tray menu and title, the menu bar, and the
// plain messages the shell shows in its window.
//
// The tables have one row per language in the same order, so one row index selects a language in each.
// Row 0, English, is the fallback.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::core {

inline constexpr std::size_t LANGUAGE_COUNT = 20;

// The name shown alone as the title when nothing is unread.
inline constexpr std::string_view APP_DISPLAY_NAME = "Tidewren";

// A row of TRAY_LABELS.
struct LanguageLabels {
  std::string_view code;
  std::string_view open;             // brings the window forward
  std::string_view quit;             // quits the application
  std::string_view unread_template;  // "{n}" stands for the unread count
};

// A row of MENU_LABELS.
struct MenuLabels {
  std::string_view code;
  // Application menu.
  std::string_view about;
  std::string_view services;
  std::string_view hide;
  std::string_view hide_others;
  std::string_view quit_app;
  // File menu.
  std::string_view file;
  std::string_view close_window;
  // Edit menu.
  std::string_view edit;
  std::string_view undo;
  std::string_view redo;
  std::string_view cut;
  std::string_view copy;
  std::string_view paste;
  std::string_view select_all;
  // View menu.
  std::string_view view;
  std::string_view enter_full_screen;
  // Window menu.
  std::string_view window;
  std::string_view minimize;
  std::string_view zoom;
  // Help menu title.
  std::string_view help;
};

// A row of WINDOW_LABELS: the shell's own messages in its window and the item that loads the page again.
struct WindowLabels {
  std::string_view code;
  std::string_view close;             // dismisses a message
  std::string_view reload;            // loads the page again (a message's button and the View menu's item)
  std::string_view page_stopped;      // the page's process ended again soon after the last time
  std::string_view download_refused;  // a download the page started was not saved
};

extern const std::array<LanguageLabels, LANGUAGE_COUNT> TRAY_LABELS;
extern const std::array<MenuLabels, LANGUAGE_COUNT> MENU_LABELS;
extern const std::array<WindowLabels, LANGUAGE_COUNT> WINDOW_LABELS;

// Whether the row's language is written from right to left (Arabic, of the 20).
bool is_right_to_left(std::size_t index);

// The first row whose code equals `code` byte for byte (case-sensitive), or nothing.
std::optional<std::size_t> find_language(std::string_view code);

// Hands out the subtags of a locale tag one by one: the tag is split at every "-", "_" and ".", and each
// piece is lower-cased (ASCII letters only). Empty pieces count: "en-" gives "en" and "", and an empty tag
// gives one empty subtag.
class LocaleSubtagCursor {
 public:
  explicit LocaleSubtagCursor(std::string_view tag) : m_tag(tag) {}

  // The next subtag, or nothing once the tag is used up.
  friend std::optional<std::string> next_locale_subtag(LocaleSubtagCursor& cursor);

 private:
  std::string_view m_tag;
  std::size_t m_pos = 0;
  bool m_done = false;
};

std::optional<std::string> next_locale_subtag(LocaleSubtagCursor& cursor);

// Every subtag of `tag`, in order.
std::vector<std::string> locale_subtags(std::string_view tag);

// "" for 0, the decimal number for 1 to 99, "99+" above.
std::string unread_count_text(std::uint32_t count);

// The display name alone for 0; otherwise the row's unread template with every "{n}" replaced by
// unread_count_text(count). An index outside the table reads row 0.
std::string unread_title(std::size_t index, std::uint32_t count);

}  // namespace larkspin::core
