/*
 * Cleans and shows the page's notifications and keeps the unread count. A request must pass the
 * off setting and have a body left after cleaning; its link is then reduced to a canonical
 * conversation link, which goes out with the notification and is also remembered in shared state
 * for take_notification_link to use on a later focus. The unread count is stored in shared state
 * too, where language_set reads it back for the tray tooltip.
 */
#include "notify/notify.hpp"

#include "language/language.hpp"
#include "larkspin/core/deeplink.hpp"
#include "larkspin/core/labels.hpp"
#include "larkspin/core/notification_text.hpp"
#include "larkspin/core/unicode.hpp"
#include "log/log.hpp"
#include "menus/menus.hpp"
#include "state/state.hpp"
#include "window/main_window.hpp"

namespace larkspin::desktop {

bool show_notification(platform::App& app, Shell& shell, const std::string& title, const std::string& body,
                       const std::optional<std::string>& link, const std::optional<std::string>& tag) {
  (void)tag;  // accepted for the page's sake; it changes nothing
  if (shell.settings.notifications_off()) return false;
  std::string clean_body = core::clean_notification_text(body, NOTIFICATION_BODY_CHARS);
  // A body that cleans to nothing ends the request with no log line and the remembered link
  // untouched; an empty title merely gets the default.
  if (clean_body.empty()) return false;
  std::string clean_title = core::clean_notification_text(title, NOTIFICATION_TITLE_CHARS);
  if (clean_title.empty()) clean_title = std::string(NOTIFICATION_DEFAULT_TITLE);

  std::optional<std::string> canonical;
  std::string logged = "none";
  if (link) {
    auto parsed = core::parse_deep_link(*link);
    // A malformed link or one of another kind is dropped without refusing the notification, which
    // is then logged with link=none.
    if (parsed && std::holds_alternative<core::DeepLink::Conversation>(parsed.value().value)) {
      canonical = core::canonical_link_text(parsed.value());
      logged = core::redacted_link_text(parsed.value());
    }
  }

  // Pretending skips just the platform call: the log line, the remembered link and the result are
  // the same as for a real notification.
  if (!shell.settings.notifications_pretended()) {
    // Clicking the notification opens the application, so its action carries the tray's "open" text; the
    // click comes back with this notification's own conversation.
    std::string open_label(core::TRAY_LABELS.at(resolve_language(app, shell)).open);
    (void)app.show_notification(
        platform::Notification{clean_title, clean_body, std::move(open_label), canonical.value_or("")});
  }
  log_line("notification requested title_chars=" + std::to_string(core::count_chars(clean_title)) +
           " body_chars=" + std::to_string(core::count_chars(clean_body)) + " link=" + logged +
           " shown=true");
  std::uint64_t now = shell.ms_since_start();
  shell.notify_link.with([&](NotifyLink& remembered) {
    // Assigned even when empty, so a notification without a link clears the previous one's and a
    // later focus does not open that.
    remembered.link = canonical;
    remembered.shown_at_ms = now;
    if (shell.settings.notify_link_ttl_ms) remembered.ttl_ms = *shell.settings.notify_link_ttl_ms;
  });
  return true;
}

void badge_set(platform::App& app, Shell& shell, std::uint32_t count) {
  // Stored before the window and tray are looked up, so the count is kept even when neither
  // exists.
  shell.unread.with([count](std::uint32_t& unread) { unread = count; });
  if (main_window(app) != nullptr) {
    // The launcher badge carries a number; an empty badge text means no badge at all.
    if (core::unread_count_text(count).empty()) {
      (void)app.set_badge_count(std::nullopt);
    } else {
      (void)app.set_badge_count(count);
    }
  }
  if (platform::TrayIcon* tray = app.tray(TRAY_ID)) {
    (void)tray->set_tooltip(core::unread_title(resolve_language(app, shell), count));
  }
}

}  // namespace larkspin::desktop
