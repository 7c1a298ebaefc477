// The page's commands: the command table, the extraction of each command's arguments, and the dispatcher
// that the application's command channel calls for every message the page posts ({"cmd", "args"}).
#pragma once

#include <cstdint>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "answers/answers.hpp"
#include "events/events.hpp"
#include "larkspin/core/result.hpp"
#include "platform/application.hpp"

namespace larkspin::desktop {

class Shell;

// The name of the script-message handler the channel posts to.
inline constexpr std::string_view MESSAGE_HANDLER_NAME = "larkspin";

// How the channel extracts one argument from the message's "args" object.
enum class ArgType {
  Text,          // a JSON string; absent, null or any other type is refused
  OptionalText,  // absent or null: none; a JSON string as it is; any other type is refused
  U32,           // a JSON integer from 0 to 4294967295; anything else, null and absence are refused
};

struct ArgSpec {
  std::string_view key;
  ArgType type;
};

// One extracted argument: none (an optional text that was absent or null), a text or a number.
using ArgValue = std::variant<std::monostate, std::string, std::uint32_t>;

// The extracted arguments of one invocation, in the order of the command's ArgSpecs.
struct CommandArgs {
  std::vector<ArgValue> values;

  const std::string& text(std::size_t i) const { return std::get<std::string>(values.at(i)); }
  std::optional<std::string> optional_text(std::size_t i) const;
  std::uint32_t u32(std::size_t i) const { return std::get<std::uint32_t>(values.at(i)); }
};

// How a task sends an event to the page: posted to the main thread in call order, so an event sent before
// the task's answer reaches the page first.
using TaskEmitter = EventEmitter;

enum class RunMode { Inline, Task };

// A task command's body, run on a thread of the task runtime's pool for blocking work (its own, so it may
// wait as long as it must without holding up other commands). Of the application handle it may use only
// what is safe off the main thread (post_to_main); its answer goes back on the main thread.
using TaskBody = std::function<CommandAnswer(platform::App&, Shell&, const CommandArgs&, const TaskEmitter&)>;

struct CommandSpec {
  std::string_view name;
  RunMode run;
  std::vector<ArgSpec> args;
  // Inline commands: runs on the main thread inside the dispatcher.
  std::function<InlineAnswer(platform::App&, Shell&, const CommandArgs&)> body;
  // Task commands; left empty, the command answers the unknown-command refusal.
  TaskBody task;
};

// The twelve page commands, in the order of the table.
const std::vector<CommandSpec>& command_table();

// The table's row for `name` (exact, case-sensitive), or null.
const CommandSpec* find_command(std::string_view name);

// Extracts the command's arguments in the table's order; the first refused one gives the refusal, which
// names the argument key and the command. Members the command does not name are ignored.
core::Result<CommandArgs, std::string> extract_args(const CommandSpec& spec, const nlohmann::json& args);

// The refusal for a name that no command has.
std::string unknown_command_text();

// Handles one message of the page: refuses it unless the page's permissions allow the command for the
// window and document it came from ("command X not allowed"), rejects a malformed message ("invalid
// message"), a name without a command ("unknown command") and a refused argument; otherwise runs the
// command, inline or as a task, and answers exactly once.
void dispatch_command(platform::App& app, platform::Invocation invocation);

}  // namespace larkspin::desktop
