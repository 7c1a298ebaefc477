/*
 * Turns locale names into language tags by text editing alone, and gathers those of the
 * environment, most preferred first, skipping values that give no tag.
 */
#include "platform/locale_env.hpp"

namespace larkspin::platform {

std::optional<std::string> locale_to_language_tag(std::string_view locale) {
  // With neither mark present, find_first_of gives npos and substr keeps the whole name.
  std::string_view name = locale.substr(0, locale.find_first_of(".@"));
  if (name.empty() || name == "C" || name == "POSIX") return std::nullopt;
  std::string tag(name);
  for (char& c : tag) {
    if (c == '_') c = '-';
  }
  return tag;
}

std::vector<std::string> preferred_languages_from_env(const std::function<const char*(const char*)>& getenv) {
  std::vector<std::string> tags;
  if (const char* list = getenv("LANGUAGE")) {
    std::string_view rest(list);
    while (!rest.empty()) {
      std::size_t colon = rest.find(':');
      // An empty entry adds nothing: "de::fr" gives "de", "fr".
      if (auto tag = locale_to_language_tag(rest.substr(0, colon))) tags.push_back(*tag);
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  // Every set variable counts, not just the first, and repeats stay: LC_ALL and LANG both "de_DE"
  // give "de-DE" twice.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    if (const char* value = getenv(name)) {
      if (auto tag = locale_to_language_tag(value)) tags.push_back(*tag);
    }
  }
  return tags;
}

}  // namespace larkspin::platform
