// System notifications for new messages, the remembered conversation link, and the unread badge.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/application.hpp"

namespace larkspin::desktop {

class Shell;

inline constexpr std::size_t NOTIFICATION_TITLE_CHARS = 80;
inline constexpr std::size_t NOTIFICATION_BODY_CHARS = 240;
inline constexpr std::string_view NOTIFICATION_DEFAULT_TITLE = "Tidewren";

// The body of `notify_show`. With LARKSPIN_NO_NOTIFY present: false, nothing else. A body that cleans to
// nothing: false. Otherwise asks for a notification with the cleaned title (or "Tidewren") and body
// (unless LARKSPIN_NOTIFY_PRETEND is present), logs "notification requested title_chars={}
// body_chars={} link={} shown=true", remembers the conversation link (or none) with the time, and
// answers true. `tag` has no effect.
bool show_notification(platform::App& app, Shell& shell, const std::string& title, const std::string& body,
                       const std::optional<std::string>& link, const std::optional<std::string>& tag);

// The body of `badge_set`: stores the count, sets the launcher badge (removed for 0) and the tray
// tooltip in the current language.
void badge_set(platform::App& app, Shell& shell, std::uint32_t count);

}  // namespace larkspin::desktop
