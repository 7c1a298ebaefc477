// The shell's language: the row of the label tables that the menus, the tray, notifications and the
// window's messages are shown in.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "platform/application.hpp"

namespace larkspin::desktop {

class Shell;

// The page's chosen language when there is one, else the first system language with a label row, else 0.
std::size_t resolve_language(platform::App& app, Shell& shell);

// The language row for one locale tag of the system, or nothing.
std::optional<std::size_t> language_for_locale(std::string_view tag);

}  // namespace larkspin::desktop
