/*
 * Decides which commands the page may invoke, from tables built out of one list of names. The list
 * feeds both the manifest and the allowed commands, but invocation_allowed consults only the
 * latter. Both tables are made on first use and kept for the rest of the run, so the reference and
 * the span handed out stay valid.
 */
#include "larkspin/package/permissions.hpp"

#include <array>

#include "larkspin/core/external.hpp"
#include "larkspin/core/unicode.hpp"

namespace larkspin::package {

namespace {

// Keep this sorted and keep exactly five names before "plugin:", because build_allowed inserts the
// event commands at a fixed index.
constexpr std::array<std::string_view, 12> PAGE_COMMANDS = {
    "badge_set",  "crash_take", "language_set", "notify_show", "open_external", "secret_delete",
    "secret_get", "secret_set", "shell_config", "shell_ready", "update_apply",  "update_check",
};

constexpr std::string_view MAIN_WINDOW = "main";

std::string hyphenated(std::string_view command) {
  std::string out(command);
  for (char& c : out) {
    if (c == '_') c = '-';
  }
  return out;
}

PermissionManifest build_app_manifest() {
  PermissionManifest manifest;
  manifest.name = "__app-acl__";
  for (std::string_view command : PAGE_COMMANDS) {
    manifest.permissions.push_back(Permission{"allow-" + hyphenated(command), {std::string(command)}, {}});
    manifest.permissions.push_back(Permission{"deny-" + hyphenated(command), {}, {std::string(command)}});
  }
  return manifest;
}

std::vector<AllowedCommand> build_allowed() {
  std::vector<std::string> names(PAGE_COMMANDS.begin(), PAGE_COMMANDS.end());
  // The event commands sort between open_external and secret_delete.
  names.insert(names.begin() + 5, std::string(EVENT_UNLISTEN_COMMAND));
  // Inserted second at the same index, so listen ends up at 5 and unlisten moves to 6.
  names.insert(names.begin() + 5, std::string(EVENT_LISTEN_COMMAND));
  std::vector<AllowedCommand> out;
  for (std::string& name : names) {
    out.push_back(AllowedCommand{std::move(name), CommandCondition{true, {std::string(MAIN_WINDOW)}}});
  }
  return out;
}

// A document on the application's own origin: the scheme and host of the page, with no port or user name.
// "about:blank" counts as in-app for navigation but is no origin of ours.
bool is_local_page(std::string_view url) { return url != core::BLANK_PAGE_URL && core::is_in_app_url(url); }

}  // namespace

const PermissionManifest& app_manifest() {
  static const PermissionManifest manifest = build_app_manifest();
  return manifest;
}

std::span<const AllowedCommand> allowed_commands() {
  static const std::vector<AllowedCommand> allowed = build_allowed();
  return allowed;
}

bool invocation_allowed(std::string_view command, const InvocationSource& source) {
  for (const AllowedCommand& entry : allowed_commands()) {
    // Names are compared exactly, and the first entry with the name settles the answer.
    if (entry.name != command) continue;
    if (!source.top_frame) return false;
    if (entry.condition.local_only && !is_local_page(source.page_url)) return false;
    for (const std::string& pattern : entry.condition.window_patterns) {
      // A pattern is compared as a whole label, without wildcards; an entry with no patterns would
      // refuse every window.
      if (pattern == source.window_label) return true;
    }
    return false;
  }
  return false;
}

std::string refusal_text(std::string_view command) {
  return "command " + std::string(command) + " not allowed";
}

}  // namespace larkspin::package
