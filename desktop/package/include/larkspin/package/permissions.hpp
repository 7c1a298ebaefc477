// Which native commands the page may invoke, and from where: the application's own access-control data,
// fixed at build time, and the check the command channel applies to every invocation before the shell's
// dispatcher sees it.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace larkspin::package {

// One permission of a manifest: "allow-<command>" or "deny-<command>" (underscores written as hyphens).
struct Permission {
  std::string identifier;
  std::vector<std::string> commands_allowed;
  std::vector<std::string> commands_denied;
};

// The permissions of one component.
struct PermissionManifest {
  std::string name;
  std::vector<Permission> permissions;
  std::vector<std::string> default_set;  // identifiers of the component's default set; empty: none
};

// The conditions an allowed command carries.
struct CommandCondition {
  bool local_only = true;                    // the page must be served from the application's own origin
  std::vector<std::string> window_patterns;  // labels of the windows whose page may invoke it
};

struct AllowedCommand {
  std::string name;
  CommandCondition condition;
};

// The event commands the page's listen and unlisten go through.
inline constexpr std::string_view EVENT_LISTEN_COMMAND = "plugin:event|listen";
inline constexpr std::string_view EVENT_UNLISTEN_COMMAND = "plugin:event|unlisten";

// The application's manifest "__app-acl__": an allow and a deny permission for each of the twelve page
// commands, in the commands' alphabetical order, and no default set.
const PermissionManifest& app_manifest();

// The resolved grant for the window "main": the twelve page commands and the two event commands, in
// alphabetical order, each for the local page of the window "main" only. Nothing is denied.
std::span<const AllowedCommand> allowed_commands();

// Where an invocation comes from, as the command channel knows it.
struct InvocationSource {
  std::string_view window_label;  // the window whose page sent it
  std::string_view page_url;      // the address of the document that window shows now
  bool top_frame = true;          // sent by the top frame's document (the channel carries no other)
};

// Whether `command` may run for an invocation from `source`: the command is in the allowed list, the
// source is the top frame, its document is on the application's own origin, and its window matches one of
// the command's window patterns.
bool invocation_allowed(std::string_view command, const InvocationSource& source);

// The channel's refusal text for a command the page may not invoke.
std::string refusal_text(std::string_view command);

}  // namespace larkspin::package
