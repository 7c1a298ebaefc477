#include "policy/policy.hpp"

#include <cstdlib>

#include "larkspin/core/external.hpp"
#include "larkspin/core/unicode.hpp"
#include "log/log.hpp"
#include "state/state.hpp"

namespace larkspin::desktop {

namespace {

bool has_space_or_control(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    core::DecodedChar c = core::decode_utf8(text, pos);
    if (core::is_white_space(c.value) || core::is_control_char(c.value)) return true;
    pos += c.length;
  }
  return false;
}

}  // namespace

bool is_allowed_outside_link(std::string_view url) {
  if (url.empty() || url.size() > 2048) return false;
  if (has_space_or_control(url)) return false;
  std::size_t colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string_view scheme = url.substr(0, colon);
  std::string_view rest = url.substr(colon + 1);
  if (core::equals_ignoring_ascii_case(scheme, "mailto")) return !rest.empty() && rest.front() != '?';
  if (core::equals_ignoring_ascii_case(scheme, "https")) {
    if (rest.substr(0, 2) != "//") return false;
    std::string_view after = rest.substr(2);
    std::string_view authority = after.substr(0, after.find_first_of("/?#"));
    return !authority.empty() && authority.find('@') == std::string_view::npos;
  }
  return false;
}

std::optional<std::string> open_external_url(platform::App& app, std::string_view url) {
  if (!is_allowed_outside_link(url)) {
    log_line("external link refused");
    return std::string("not_allowed");
  }
  if (std::getenv("LARKSPIN_NO_OPEN") != nullptr) {
    log_line("external link allowed (LARKSPIN_NO_OPEN: not opened)");
    return std::nullopt;
  }
  platform::Status status = app.opener().open_url(std::string(url));
  if (!status) return "open: " + *status.error;
  return std::nullopt;
}

bool on_navigation(platform::App& app, std::string_view url) {
  if (core::is_in_app_url(url)) return true;
  log_line("navigation blocked");
  (void)open_external_url(app, url);
  return false;
}

bool on_new_window(platform::App& app, std::string_view url) {
  log_line("new window blocked");
  (void)open_external_url(app, url);
  return false;
}

bool on_download(platform::App& app, platform::DownloadEventKind kind, platform::DownloadRequest& request) {
  (void)app;
  (void)request;
  if (kind == platform::DownloadEventKind::Finished) return true;
  log_line("download refused");
  return false;
}

void on_page_load(platform::App& app, platform::PageLoadEvent event) {
  if (event != platform::PageLoadEvent::Started) return;
  app.state<Shell>().links.with([](core::LinkHolder& holder) { holder.ready = false; });
}

}  // namespace larkspin::desktop
