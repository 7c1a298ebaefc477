/*
 * Picks a label row by reducing each locale tag to a language code and looking that up; a stored
 * choice skips the system tags altogether.
 */
#include "language/language.hpp"

#include <string>
#include <vector>

#include "larkspin/core/labels.hpp"
#include "state/state.hpp"

namespace larkspin::desktop {

std::optional<std::size_t> language_for_locale(std::string_view tag) {
  std::vector<std::string> pieces = core::locale_subtags(tag);
  if (pieces.empty() || pieces.front().empty()) return std::nullopt;
  const std::string& first = pieces.front();
  std::string code;
  // Chinese is split by script or region: a later subtag hant, tw, hk or mo gives zh-TW, while a
  // plain "zh" stays zh-CN.
  if (first == "zh") {
    code = "zh-CN";
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      const std::string& p = pieces[i];
      if (p == "hant" || p == "tw" || p == "hk" || p == "mo") code = "zh-TW";
    }
  } else if (first == "tl") {
    code = "fil";
  } else if (first == "in") {
    // "in" is the former ISO 639 code for Indonesian.
    code = "id";
  } else {
    code = first;
  }
  return core::find_language(code);
}

std::size_t resolve_language(platform::App& app, Shell& shell) {
  if (auto chosen = shell.chosen_language.with([](std::optional<std::size_t>& c) { return c; }))
    return *chosen;
  for (const std::string& tag : app.preferred_languages()) {
    if (auto index = language_for_locale(tag)) return *index;
  }
  return 0;
}

}  // namespace larkspin::desktop
