/*
 * Decides whether an address stays in the window, goes to the system's opener or is refused, and
 * under which name a download is saved. Navigations that are not in-app and new windows both end
 * in open_external_url, which makes its own check, so a blocked address is not necessarily opened.
 * Downloads take a separate path: the address is checked first, then the proposed name is cleaned,
 * then made unique in the downloads folder. The text checks work on their arguments alone, while
 * the functions that take the App reach the Shell through it.
 */
#include "policy/policy.hpp"

#include <cstdlib>

#include "language/language.hpp"
#include "larkspin/core/external.hpp"
#include "larkspin/core/labels.hpp"
#include "larkspin/core/notification_text.hpp"
#include "larkspin/core/unicode.hpp"
#include "log/log.hpp"
#include "state/state.hpp"
#include "window/main_window.hpp"
#include "window/web_process.hpp"

namespace larkspin::desktop {

namespace {

// Decodes whole characters rather than testing bytes, so white space and controls outside ASCII
// are found too.
bool has_space_or_control(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    core::DecodedChar c = core::decode_utf8(text, pos);
    if (core::is_white_space(c.value) || core::is_control_char(c.value)) return true;
    pos += c.length;
  }
  return false;
}

// Whether `url` is an address on `origin` (scheme, host and port byte for byte, then the end, a path, a
// query or a fragment), without white space or control characters.
bool is_on_origin(std::string_view origin, std::string_view url) {
  // An empty origin, which stands for a refused server address, would otherwise be a prefix of
  // every address.
  if (origin.empty() || url.size() < origin.size()) return false;
  if (url.substr(0, origin.size()) != origin) return false;
  if (has_space_or_control(url)) return false;
  // The character after the origin decides: without this test an origin ending in port 80 would
  // also match port 8080. The size comparison comes first, so the index is never past the end.
  return url.size() == origin.size() || url[origin.size()] == '/' || url[origin.size()] == '?' ||
         url[origin.size()] == '#';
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
    // The authority ends at the first /, ? or #, or at the end of the text, so an @ further on is
    // accepted: //host/@name has the authority host, while //name@host/ is refused.
    std::string_view authority = after.substr(0, after.find_first_of("/?#"));
    return !authority.empty() && authority.find('@') == std::string_view::npos;
  }
  return false;
}

bool is_server_page_address(std::string_view server_origin, std::string_view url) {
  return url.size() <= 2048 && is_on_origin(server_origin, url);
}

core::Status open_external_url(platform::App& app, std::string_view url) {
  const ServerSettings& server = app.state<Shell>().server;
  std::string_view origin = server.ok() ? std::string_view(server.value().server_origin) : std::string_view();
  if (!is_allowed_outside_link(url) && !is_server_page_address(origin, url)) {
    log_line("external link refused");
    return core::fail("not_allowed");
  }
  // Tested after the refusal, so this setting does not change which addresses pass.
  if (app.state<Shell>().settings.no_open) {
    log_line("external link allowed (LARKSPIN_NO_OPEN: not opened)");
    return core::Done{};
  }
  platform::Status status = app.opener().open_url(std::string(url));
  if (!status) return core::fail("open: " + status.error());
  return core::Done{};
}

bool on_navigation(platform::App& app, std::string_view url) {
  if (core::is_in_app_url(url)) return true;
  log_line("navigation blocked");
  (void)open_external_url(app, url);
  return false;
}

bool is_frame_address(std::string_view server_origin, std::string_view url) {
  // The page's own blobs: shown in a frame, or saved when the page asks for a download.
  if (url.substr(0, 5) == "blob:" && core::is_in_app_url(url.substr(5))) return true;
  return is_on_origin(server_origin, url);
}

bool on_new_window(platform::App& app, std::string_view url) {
  log_line("new window blocked");
  (void)open_external_url(app, url);
  return false;
}

namespace {

// Counted in decoded characters, not bytes, so a cut never splits a UTF-8 sequence.
constexpr std::size_t MAX_NAME_CHARS = 120;
constexpr std::size_t MAX_KEPT_EXTENSION_CHARS = 16;
constexpr int MAX_NUMBERED_NAME = 999;
constexpr std::u32string_view FORBIDDEN_NAME_CHARS = U"<>:\"|?*";

std::u32string decode(std::string_view text) {
  std::u32string out;
  for (std::size_t pos = 0; pos < text.size();) {
    core::DecodedChar c = core::decode_utf8(text, pos);
    out.push_back(c.value);
    pos += c.length;
  }
  return out;
}

std::string encode(std::u32string_view text) {
  std::string out;
  for (char32_t c : text) core::append_utf8(out, c);
  return out;
}

bool is_trimmed_char(char32_t c) { return c == U'.' || core::is_white_space(c); }

std::u32string trim_end(std::u32string text) {
  while (!text.empty() && is_trimmed_char(text.back())) text.pop_back();
  return text;
}

// The position of the extension's dot: the last ".", unless it is the first character.
std::size_t extension_at(std::u32string_view name) {
  std::size_t dot = name.rfind(U'.');
  // a.tar.gz gives 5, the dot before gz; .profile has its only dot at 0 and counts as a name
  // without an extension.
  if (dot == std::u32string_view::npos || dot == 0) return std::u32string_view::npos;
  return dot;
}

bool is_reserved_device_name(std::string_view upper) {
  if (upper == "CON" || upper == "PRN" || upper == "AUX" || upper == "NUL") return true;
  if (upper.size() == 4 && (upper.substr(0, 3) == "COM" || upper.substr(0, 3) == "LPT"))
    return upper[3] >= '1' && upper[3] <= '9';
  return false;
}

bool name_taken(const std::filesystem::path& dir, const std::string& name) {
  std::error_code error;
  // Looks at the entry itself without following a link, so a symbolic link whose target is gone
  // still counts as taken.
  std::filesystem::file_status status = std::filesystem::symlink_status(dir / name, error);
  return !error && std::filesystem::exists(status);
}

}  // namespace

std::string clean_download_name(std::string_view proposed) {
  std::u32string chars = decode(proposed);
  // Both separators are cut on every platform, at whichever comes last: a/b\c.txt becomes c.txt,
  // and a name ending in a separator becomes empty here and "download" below.
  std::size_t cut = chars.find_last_of(U"/\\");
  if (cut != std::u32string::npos) chars.erase(0, cut + 1);

  std::u32string kept;
  for (char32_t c : chars) {
    // Dropping comes before trimming, because a dropped character can hide a dot: "a.pdf.?"
    // becomes "a.pdf." here and "a.pdf" after the trim.
    if (core::is_ignorable_char(c) || core::is_control_char(c)) continue;
    if (FORBIDDEN_NAME_CHARS.find(c) != std::u32string_view::npos) continue;
    kept.push_back(c);
  }
  std::size_t first = 0;
  while (first < kept.size() && is_trimmed_char(kept[first])) ++first;
  std::u32string name = trim_end(kept.substr(first));
  if (name.empty()) name = U"download";

  // From here the first character is neither a dot nor white space, so the cutting and trimming
  // below cannot empty the name.
  if (name.size() > MAX_NAME_CHARS) {
    std::size_t dot = extension_at(name);
    std::size_t extension_chars = dot == std::u32string::npos ? 0 : name.size() - dot;
    // The dot counts as part of the extension: a name of 130 characters ending in .pdf keeps those
    // 4 and the first 116 of its stem, 120 in all. With an extension of more than 16 the whole
    // name is simply cut at 120.
    if (dot != std::u32string::npos && extension_chars <= MAX_KEPT_EXTENSION_CHARS) {
      std::u32string extension = name.substr(dot);
      std::u32string stem = name.substr(0, dot);
      name = trim_end(stem.substr(0, MAX_NAME_CHARS - extension_chars)) + extension;
    } else {
      name = trim_end(name.substr(0, MAX_NAME_CHARS));
    }
  }

  std::string text = encode(name);
  std::string upper;
  // Only the part before the first dot is compared, upper-cased in ASCII: con.tar.gz gives CON and
  // is saved as _con.tar.gz.
  for (char c : std::string_view(text).substr(0, text.find('.'))) {
    upper.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c);
  }
  if (is_reserved_device_name(upper)) text.insert(0, "_");
  return text;
}

std::optional<std::string> unique_download_name(const std::filesystem::path& dir, const std::string& name) {
  if (!name_taken(dir, name)) return name;
  std::u32string chars = decode(name);
  std::size_t dot = extension_at(chars);
  // Without an extension dot is npos, and substr then takes the whole name. For report.pdf the
  // first candidate is "report (1).pdf", for notes it is "notes (1)".
  std::string stem = encode(chars.substr(0, dot));
  std::string extension = dot == std::u32string::npos ? std::string() : encode(chars.substr(dot));
  for (int n = 1; n <= MAX_NUMBERED_NAME; ++n) {
    std::string candidate = stem + " (" + std::to_string(n) + ")" + extension;
    if (!name_taken(dir, candidate)) return candidate;
  }
  return std::nullopt;
}

namespace {

// A refused download is logged without its address or name, and told to the user in the window, in the
// shell's language: the page started it and would otherwise wait for a file that never comes.
bool refuse_download(platform::App& app, std::string_view log_text) {
  log_line(std::string(log_text));
  if (platform::Window* window = main_window(app)) {
    const core::WindowLabels& labels = core::WINDOW_LABELS.at(resolve_language(app, app.state<Shell>()));
    window->show_message(
        platform::WindowMessage{std::string(labels.download_refused), {}, {}, std::string(labels.close)});
  }
  return false;
}

}  // namespace

bool on_download(platform::App& app, std::string_view prefix, platform::DownloadEventKind kind,
                 platform::DownloadRequest& request) {
  if (kind == platform::DownloadEventKind::Finished) return true;
  const std::string& url = request.url;
  if (url.empty() || has_space_or_control(url)) return refuse_download(app, "download refused");
  bool accepted = false;
  if (std::string_view(url).substr(0, 5) == "blob:") {
    accepted = core::is_in_app_url(std::string_view(url).substr(5));
  } else {
    // Stricter than is_on_origin: a slash must follow the origin, so the bare origin, or one
    // followed directly by a query, is refused. The size test keeps the index in range.
    accepted = !prefix.empty() && url.size() > prefix.size() &&
               std::string_view(url).substr(0, prefix.size()) == prefix && url[prefix.size()] == '/';
  }
  if (!accepted) return refuse_download(app, "download refused");
  std::optional<std::filesystem::path> folder = app.downloads_dir();
  if (!folder) return refuse_download(app, "download refused: no downloads folder");
  // Only the last component of the web view's destination is used; its folder is replaced by the
  // downloads folder.
  std::string proposed = std::filesystem::path(request.destination).filename().string();
  std::optional<std::string> name = unique_download_name(*folder, clean_download_name(proposed));
  // Every numbered name taken: nothing is overwritten.
  if (!name) return refuse_download(app, "download refused");
  request.destination = (*folder / *name).string();
  return true;
}

void on_page_load(platform::App& app, platform::PageLoadEvent event) {
  // Only the start clears ready; clearing it on a later event would undo a mark set while the page
  // loads.
  if (event != platform::PageLoadEvent::Started) return;
  Shell& shell = app.state<Shell>();
  shell.links.with([](core::LinkHolder& holder) { holder.ready = false; });
  forget_stopped_page(shell);
}

}  // namespace larkspin::desktop
