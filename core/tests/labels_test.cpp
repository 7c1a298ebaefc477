/*
 * Checks the translated label tables for the tray, the menu and the window, and the helpers that
 * use them. The tables are tied together by row number: one language has the same row in all
 * three, and find_language and unread_title work with that number. Sampled cells catch texts that
 * moved or changed, while whole-table loops catch empty cells and broken templates. The later
 * tests cover splitting locale tags and showing unread counts.
 */
#include "larkspin/core/labels.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace larkspin::core {
namespace {

// One expected cell. The column is a pointer to member, so a single loop can compare any text
// field of a row without a switch over field names.
struct TrayCell {
  std::size_t row;
  std::string_view LanguageLabels::*column;
  std::string_view text;
};

// The same shape as TrayCell, but a separate type, because a pointer to member is bound to the
// struct it points into.
struct MenuCell {
  std::size_t row;
  std::string_view MenuLabels::*column;
  std::string_view text;
};

// Cells copied from the label tables: every cell of rows 0, 8 and 19, and a few cells of every other row.
const TrayCell TRAY_SAMPLE[] = {
    {0, &LanguageLabels::code, "en"},
    {0, &LanguageLabels::open, "Open Tidewren"},
    {0, &LanguageLabels::quit, "Quit"},
    {0, &LanguageLabels::unread_template, "Tidewren — {n} unread"},
    {1, &LanguageLabels::quit, "종료"},
    {2, &LanguageLabels::unread_template, "Tidewren — 未読 {n} 件"},
    {3, &LanguageLabels::open, "เปิด Tidewren"},
    {4, &LanguageLabels::quit, "Thoát"},
    {5, &LanguageLabels::unread_template, "Tidewren — {n} belum dibaca"},
    {6, &LanguageLabels::open, "Buka Tidewren"},
    {7, &LanguageLabels::quit, "退出"},
    {8, &LanguageLabels::code, "zh-TW"},
    {8, &LanguageLabels::open, "開啟 Tidewren"},
    {8, &LanguageLabels::quit, "結束"},
    {8, &LanguageLabels::unread_template, "Tidewren — {n} 則未讀"},
    {9, &LanguageLabels::open, "فتح Tidewren"},
    {10, &LanguageLabels::quit, "Beenden"},
    {11, &LanguageLabels::unread_template, "Tidewren — {n} sin leer"},
    {12, &LanguageLabels::open, "Buksan ang Tidewren"},
    {13, &LanguageLabels::quit, "Quitter"},
    {14, &LanguageLabels::unread_template, "Tidewren — {n} अपठित"},
    {15, &LanguageLabels::open, "Otwórz Tidewren"},
    {16, &LanguageLabels::quit, "Sair"},
    {17, &LanguageLabels::unread_template, "Tidewren — непрочитано: {n}"},
    {18, &LanguageLabels::open, "Tidewren'ı aç"},
    {19, &LanguageLabels::code, "uk"},
    {19, &LanguageLabels::open, "Відкрити Tidewren"},
    {19, &LanguageLabels::quit, "Вийти"},
    {19, &LanguageLabels::unread_template, "Tidewren — непрочитано: {n}"},
};

// Rows 0, 8 and 19 list all 20 texts and the other rows two each. The code column is left out,
// since the row order test below compares it for every row.
const MenuCell MENU_SAMPLE[] = {
    {0, &MenuLabels::about, "About Tidewren"},
    {0, &MenuLabels::services, "Services"},
    {0, &MenuLabels::hide, "Hide Tidewren"},
    {0, &MenuLabels::hide_others, "Hide Others"},
    {0, &MenuLabels::quit_app, "Quit Tidewren"},
    {0, &MenuLabels::file, "File"},
    {0, &MenuLabels::close_window, "Close Window"},
    {0, &MenuLabels::edit, "Edit"},
    {0, &MenuLabels::undo, "Undo"},
    {0, &MenuLabels::redo, "Redo"},
    {0, &MenuLabels::cut, "Cut"},
    {0, &MenuLabels::copy, "Copy"},
    {0, &MenuLabels::paste, "Paste"},
    {0, &MenuLabels::select_all, "Select All"},
    {0, &MenuLabels::view, "View"},
    {0, &MenuLabels::enter_full_screen, "Enter Full Screen"},
    {0, &MenuLabels::window, "Window"},
    {0, &MenuLabels::minimize, "Minimize"},
    {0, &MenuLabels::zoom, "Zoom"},
    {0, &MenuLabels::help, "Help"},
    {1, &MenuLabels::services, "서비스"},
    {1, &MenuLabels::cut, "오려두기"},
    {2, &MenuLabels::hide, "Tidewrenを非表示"},
    {2, &MenuLabels::minimize, "しまう"},
    {3, &MenuLabels::hide_others, "ซ่อนอื่นๆ"},
    {3, &MenuLabels::quit_app, "ออกจาก Tidewren"},
    {4, &MenuLabels::quit_app, "Thoát Tidewren"},
    {4, &MenuLabels::copy, "Sao chép"},
    {5, &MenuLabels::file, "Berkas"},
    {5, &MenuLabels::zoom, "Zoom"},
    {6, &MenuLabels::close_window, "Tutup Tetingkap"},
    {6, &MenuLabels::file, "Fail"},
    {7, &MenuLabels::edit, "编辑"},
    {7, &MenuLabels::paste, "粘贴"},
    {8, &MenuLabels::about, "關於 Tidewren"},
    {8, &MenuLabels::services, "服務"},
    {8, &MenuLabels::hide, "隱藏 Tidewren"},
    {8, &MenuLabels::hide_others, "隱藏其他"},
    {8, &MenuLabels::quit_app, "結束 Tidewren"},
    {8, &MenuLabels::file, "檔案"},
    {8, &MenuLabels::close_window, "關閉視窗"},
    {8, &MenuLabels::edit, "編輯"},
    {8, &MenuLabels::undo, "還原"},
    {8, &MenuLabels::redo, "重做"},
    {8, &MenuLabels::cut, "剪下"},
    {8, &MenuLabels::copy, "拷貝"},
    {8, &MenuLabels::paste, "貼上"},
    {8, &MenuLabels::select_all, "全選"},
    {8, &MenuLabels::view, "顯示方式"},
    {8, &MenuLabels::enter_full_screen, "進入全螢幕"},
    {8, &MenuLabels::window, "視窗"},
    {8, &MenuLabels::minimize, "最小化"},
    {8, &MenuLabels::zoom, "縮放"},
    {8, &MenuLabels::help, "輔助說明"},
    {9, &MenuLabels::redo, "إعادة"},
    {9, &MenuLabels::close_window, "إغلاق النافذة"},
    {10, &MenuLabels::cut, "Ausschneiden"},
    {10, &MenuLabels::select_all, "Alles auswählen"},
    {11, &MenuLabels::copy, "Copiar"},
    {11, &MenuLabels::about, "Acerca de Tidewren"},
    {12, &MenuLabels::paste, "I-paste"},
    {12, &MenuLabels::edit, "I-edit"},
    {13, &MenuLabels::select_all, "Tout sélectionner"},
    {13, &MenuLabels::view, "Présentation"},
    {14, &MenuLabels::view, "देखें"},
    {14, &MenuLabels::services, "सेवाएँ"},
    {15, &MenuLabels::enter_full_screen, "Wejdź w tryb pełnoekranowy"},
    {15, &MenuLabels::undo, "Cofnij"},
    {16, &MenuLabels::window, "Janela"},
    {16, &MenuLabels::enter_full_screen, "Entrar em Tela Cheia"},
    {17, &MenuLabels::minimize, "Свернуть"},
    {17, &MenuLabels::hide, "Скрыть Tidewren"},
    {18, &MenuLabels::zoom, "Büyüt/Küçült"},
    {18, &MenuLabels::redo, "Yinele"},
    {19, &MenuLabels::about, "Про Tidewren"},
    {19, &MenuLabels::services, "Служби"},
    {19, &MenuLabels::hide, "Сховати Tidewren"},
    {19, &MenuLabels::hide_others, "Сховати інші"},
    {19, &MenuLabels::quit_app, "Вийти з Tidewren"},
    {19, &MenuLabels::file, "Файл"},
    {19, &MenuLabels::close_window, "Закрити вікно"},
    {19, &MenuLabels::edit, "Редагувати"},
    {19, &MenuLabels::undo, "Скасувати"},
    {19, &MenuLabels::redo, "Повторити"},
    {19, &MenuLabels::cut, "Вирізати"},
    {19, &MenuLabels::copy, "Скопіювати"},
    {19, &MenuLabels::paste, "Вставити"},
    {19, &MenuLabels::select_all, "Вибрати все"},
    {19, &MenuLabels::view, "Вигляд"},
    {19, &MenuLabels::enter_full_screen, "Перейти в повноекранний режим"},
    {19, &MenuLabels::window, "Вікно"},
    {19, &MenuLabels::minimize, "Згорнути"},
    {19, &MenuLabels::zoom, "Збільшити"},
    {19, &MenuLabels::help, "Довідка"},
};

// The position in this list is the row number used throughout: "ja" is 2, "zh-TW" is 8, "uk" is
// 19. Inserting a language in the middle shifts the later rows, so the row numbers written in the
// samples and tests must shift too.
const char* const CODES[] = {"en", "ko", "ja",  "th", "vi", "id", "ms", "zh-CN", "zh-TW", "ar",
                             "de", "es", "fil", "fr", "hi", "pl", "pt", "ru",    "tr",    "uk"};

TEST(LabelTables, RowsFollowTheLanguageOrderInBothTables) {
  // ASSERT rather than EXPECT, because the loop indexes rows 0 to 19 in each table and would read
  // past the end of a shorter one.
  ASSERT_EQ(TRAY_LABELS.size(), 20u);
  ASSERT_EQ(MENU_LABELS.size(), 20u);
  ASSERT_EQ(WINDOW_LABELS.size(), 20u);
  for (std::size_t i = 0; i < 20; ++i) {
    EXPECT_EQ(TRAY_LABELS[i].code, CODES[i]) << i;
    EXPECT_EQ(MENU_LABELS[i].code, CODES[i]) << i;
    EXPECT_EQ(WINDOW_LABELS[i].code, CODES[i]) << i;
  }
}

// Right-to-left is asked by row number but checked against the code in that row, so the test holds
// wherever "ar" sits in the table.
TEST(LabelTables, EveryWindowTextIsFilledAndOnlyArabicIsWrittenRightToLeft) {
  std::set<std::string_view> reloads;
  for (std::size_t i = 0; i < 20; ++i) {
    const WindowLabels& row = WINDOW_LABELS[i];
    // The columns are listed by hand, so a text field added to WindowLabels is not checked until
    // it is added here.
    for (auto column : {&WindowLabels::close, &WindowLabels::reload, &WindowLabels::page_stopped,
                        &WindowLabels::download_refused}) {
      EXPECT_FALSE((row.*column).empty()) << row.code;
    }
    // Collected in a set so that two languages sharing a reload text shrink it below 20. A new
    // language whose word truly equals another's would fail the count as well.
    reloads.insert(row.reload);
    EXPECT_EQ(is_right_to_left(i), row.code == "ar") << row.code;
  }
  // Translated, not copied.
  EXPECT_EQ(reloads.size(), 20u);
  EXPECT_EQ(WINDOW_LABELS[10].reload, "Neu laden");
  EXPECT_EQ(WINDOW_LABELS[0].download_refused, "The download was refused. Nothing was saved.");
  // Row 20 is one past the last, so an out-of-range row must answer false.
  EXPECT_FALSE(is_right_to_left(20));
}

TEST(LabelTables, SampledCellsMatchTheTables) {
  for (const TrayCell& cell : TRAY_SAMPLE) {
    // Member access binds tighter than the pointer-to-member operator, so this reads as the table
    // row, then the field that cell.column points to. The row number is printed because the text
    // alone may not show which language failed.
    EXPECT_EQ(TRAY_LABELS[cell.row].*cell.column, cell.text) << "tray row " << cell.row;
  }
  for (const MenuCell& cell : MENU_SAMPLE) {
    EXPECT_EQ(MENU_LABELS[cell.row].*cell.column, cell.text) << "menu row " << cell.row;
  }
}

// Three of these six cells are not in the samples: the row 15 template, the row 10 minimize text
// and the row 18 quit text. The others repeat sampled cells.
TEST(LabelTables, HandPickedCells) {
  EXPECT_EQ(TRAY_LABELS[15].unread_template, "Tidewren — nieprzeczytane: {n}");
  EXPECT_EQ(TRAY_LABELS[18].open, "Tidewren'ı aç");
  EXPECT_EQ(MENU_LABELS[10].minimize, "Im Dock ablegen");
  EXPECT_EQ(MENU_LABELS[18].quit_app, "Tidewren'tan Çık");
  EXPECT_EQ(MENU_LABELS[2].minimize, "しまう");
  EXPECT_EQ(MENU_LABELS[13].view, "Présentation");
}

TEST(LabelTables, EveryCellIsFilledAndEveryTemplateHasTheCount) {
  for (const LanguageLabels& row : TRAY_LABELS) {
    EXPECT_FALSE(row.open.empty()) << row.code;
    EXPECT_FALSE(row.quit.empty()) << row.code;
    // "{n}" is the spot where the count goes. A translation that lost or altered it, for instance
    // by adding a space inside the braces, would show a title without a number.
    EXPECT_NE(row.unread_template.find("{n}"), std::string_view::npos) << row.code;
    // rfind with position 0 can only match at the very start, so this is a prefix test. The dash
    // is a non-ASCII character compared byte for byte, so a plain hyphen in a template fails.
    EXPECT_EQ(row.unread_template.rfind("Tidewren — ", 0), 0u) << row.code;
  }
  for (const MenuLabels& row : MENU_LABELS) {
    // All 20 texts of the menu struct are listed by hand; a new field has to be added here to be
    // covered.
    for (auto column : {&MenuLabels::about,        &MenuLabels::services,
                        &MenuLabels::hide,         &MenuLabels::hide_others,
                        &MenuLabels::quit_app,     &MenuLabels::file,
                        &MenuLabels::close_window, &MenuLabels::edit,
                        &MenuLabels::undo,         &MenuLabels::redo,
                        &MenuLabels::cut,          &MenuLabels::copy,
                        &MenuLabels::paste,        &MenuLabels::select_all,
                        &MenuLabels::view,         &MenuLabels::enter_full_screen,
                        &MenuLabels::window,       &MenuLabels::minimize,
                        &MenuLabels::zoom,         &MenuLabels::help}) {
      EXPECT_FALSE((row.*column).empty()) << row.code;
    }
  }
}

// The lookup does not fold case, trim or fall back to a parent language: "zh-tw" and "en " find
// nothing, and "pt-BR" does not lead to the "pt" row. "zh" alone finds nothing either, though rows
// 7 and 8 both begin with it.
TEST(FindLanguage, ExactCodesOnly) {
  struct Case {
    std::string_view code;
    std::optional<std::size_t> row;
  };
  const Case cases[] = {
      {"en", 0},
      {"zh-TW", 8},
      {"uk", 19},
      {"fil", 12},
      {"zh-CN", 7},
      {"EN", std::nullopt},
      {"zh-tw", std::nullopt},
      {"zh", std::nullopt},
      {"pt-BR", std::nullopt},
      {"", std::nullopt},
      {"en ", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(find_language(c.code), c.row) << c.code;
  // Each code must lead back to its own position, which also fails if two rows ever carried the
  // same code.
  for (std::size_t i = 0; i < 20; ++i) EXPECT_EQ(find_language(CODES[i]), i);
}

// Each separator ends one piece, so n separators give n + 1 pieces and empty ones are kept: "a--b"
// gives "a", "" and "b", and an empty tag gives a single empty piece. Callers therefore have to
// expect empty subtags.
TEST(LocaleSubtags, SplitsAtDashUnderscoreAndDotInLowerCase) {
  struct Case {
    std::string_view tag;
    std::vector<std::string> subtags;
  };
  const Case cases[] = {
      {"zh_Hant-TW", {"zh", "hant", "tw"}},
      {"EN.UTF-8", {"en", "utf", "8"}},
      {"en-", {"en", ""}},
      {"", {""}},
      {"ko", {"ko"}},
      {"-x", {"", "x"}},
      {"a--b", {"a", "", "b"}},
      {"Ä-B", {"Ä", "b"}},  // only ASCII letters are lowered
  };
  for (const Case& c : cases) EXPECT_EQ(locale_subtags(c.tag), c.subtags) << c.tag;
}

// The end is reported as nullopt, which keeps it distinct from an empty piece such as the one
// after the dash in "en-". Asking again after the end is allowed and gives nullopt again.
TEST(LocaleSubtags, CursorHandsOutPiecesThenNothing) {
  LocaleSubtagCursor cursor("pt_BR");
  EXPECT_EQ(next_locale_subtag(cursor), "pt");
  EXPECT_EQ(next_locale_subtag(cursor), "br");
  EXPECT_EQ(next_locale_subtag(cursor), std::nullopt);
  EXPECT_EQ(next_locale_subtag(cursor), std::nullopt);
}

// Zero gives an empty text, not "0". 99 is the last count shown exactly and 100 the first shown as
// "99+"; the largest 32-bit value shows that nothing overflows on the way.
TEST(UnreadCountText, CapsAtNinetyNine) {
  struct Case {
    std::uint32_t count;
    std::string_view text;
  };
  const Case cases[] = {{0, ""}, {1, "1"}, {42, "42"}, {99, "99"}, {100, "99+"}, {4294967295u, "99+"}};
  for (const Case& c : cases) EXPECT_EQ(unread_count_text(c.count), c.text) << c.count;
}

// A count of 0 gives the bare name in any listed language, without using the template. Otherwise
// the capped count replaces "{n}": row 15 with 250 turns "nieprzeczytane: {n}" into
// "nieprzeczytane: 99+".
TEST(UnreadTitle, FillsTheRowTemplate) {
  struct Case {
    std::size_t row;
    std::uint32_t count;
    std::string_view title;
  };
  const Case cases[] = {
      {0, 0, "Tidewren"},
      {15, 0, "Tidewren"},
      {0, 3, "Tidewren — 3 unread"},
      {15, 250, "Tidewren — nieprzeczytane: 99+"},
      {2, 7, "Tidewren — 未読 7 件"},
      {1, 100, "Tidewren — 안 읽음 99+"},
      {99, 5, "Tidewren — 5 unread"},  // outside the table: the fallback row
  };
  // Row and count are both printed, as rows and counts repeat across cases and only the pair
  // identifies one.
  for (const Case& c : cases) EXPECT_EQ(unread_title(c.row, c.count), c.title) << c.row << " " << c.count;
}

}  // namespace
}  // namespace larkspin::core
