/*
 * Takes each message the page posts from raw JSON to one reply. dispatch_command parses it, works
 * out which window and document it came from, checks permission, finds the command's row and
 * extracts its arguments by that row's specs. An inline row then runs and answers at once on the
 * main thread; a task row runs on a worker and posts its answer back to the main thread. Each
 * refusal replies and returns, so no later step sees an unchecked message. The rows sit in
 * function-local statics, which lets pointers and references to them outlive a single dispatch.
 */
#include "commands/dispatch.hpp"

#include <memory>
#include <nlohmann/json.hpp>

#include "commands/crash_take.hpp"
#include "commands/shell_commands.hpp"
#include "commands/test_hooks.hpp"
#include "events/events.hpp"
#include "larkspin/core/external.hpp"
#include "larkspin/package/permissions.hpp"
#include "log/log.hpp"
#include "menus/menus.hpp"
#include "notify/notify.hpp"
#include "secrets/secret_commands.hpp"
#include "self_update/update_commands.hpp"
#include "state/state.hpp"
#include "tasks/runtime.hpp"
#include "window/main_window.hpp"

namespace larkspin::desktop {

namespace {

// The answer of commands that have nothing to report: a JSON null, so the promise still resolves.
InlineAnswer null_answer() { return nlohmann::ordered_json(nullptr); }

// The numbers passed to a.text, a.optional_text and a.u32 are positions in the argument list of
// the same row. Reordering or inserting an ArgSpec means changing those numbers too; a mismatch of
// type or count throws from the accessor, except that optional_text gives none for a number.
std::vector<CommandSpec> build_table() {
  using T = ArgType;
  std::vector<CommandSpec> table;
  auto inline_command = [&](std::string_view name, std::vector<ArgSpec> args,
                            std::function<InlineAnswer(platform::App&, Shell&, const CommandArgs&)> body) {
    // An inline row leaves the task empty and a task row leaves the body empty, so the run mode
    // has to be looked at before either is called.
    table.push_back(CommandSpec{name, RunMode::Inline, std::move(args), std::move(body), {}});
  };
  // The task commands wait on the keychain or the network; their bodies belong to the secret store and
  // the updater, which plug them in here.
  auto task_command = [&](std::string_view name, std::vector<ArgSpec> args, TaskBody task = {}) {
    table.push_back(CommandSpec{name, RunMode::Task, std::move(args), {}, std::move(task)});
  };

  inline_command("shell_config", {}, [](platform::App& app, Shell& shell, const CommandArgs&) {
    return shell_config(app, shell);
  });
  task_command("secret_get", {},
               [](platform::App&, Shell& shell, const CommandArgs&, const TaskEmitter& emit) {
                 return secret_get(shell, emit);
               });
  task_command("secret_set", {{"value", T::Text}},
               [](platform::App&, Shell& shell, const CommandArgs& a, const TaskEmitter& emit) {
                 return secret_set(shell, emit, a.text(0));
               });
  task_command("secret_delete", {},
               [](platform::App&, Shell& shell, const CommandArgs&, const TaskEmitter& emit) {
                 return secret_delete(shell, emit);
               });
  inline_command("shell_ready", {}, [](platform::App& app, Shell& shell, const CommandArgs&) {
    return shell_ready(app, shell);
  });
  inline_command("crash_take", {},
                 [](platform::App&, Shell& shell, const CommandArgs&) { return crash_take(shell); });
  inline_command("notify_show",
                 {{"title", T::Text}, {"body", T::Text}, {"link", T::OptionalText}, {"tag", T::OptionalText}},
                 [](platform::App& app, Shell& shell, const CommandArgs& a) -> InlineAnswer {
                   return nlohmann::ordered_json(show_notification(app, shell, a.text(0), a.text(1),
                                                                   a.optional_text(2), a.optional_text(3)));
                 });
  inline_command("badge_set", {{"count", T::U32}},
                 [](platform::App& app, Shell& shell, const CommandArgs& a) {
                   badge_set(app, shell, a.u32(0));
                   return null_answer();
                 });
  inline_command("language_set", {{"language", T::Text}},
                 [](platform::App& app, Shell& shell, const CommandArgs& a) -> InlineAnswer {
                   // A failed status becomes the rejection text; only success reaches the null
                   // answer.
                   if (core::Status set = language_set(app, shell, a.text(0)); !set)
                     return core::fail(set.error());
                   return null_answer();
                 });
  inline_command("open_external", {{"url", T::Text}}, [](platform::App& app, Shell&, const CommandArgs& a) {
    return open_external(app, a.text(0));
  });
  task_command("update_check", {},
               [](platform::App&, Shell& shell, const CommandArgs&, const TaskEmitter& emit) {
                 return run_update_check(shell, emit);
               });
  // Answered only when the install fails; on success the process restarts into the new version.
  task_command("update_apply", {},
               [](platform::App&, Shell& shell, const CommandArgs&, const TaskEmitter& emit) {
                 return update_apply(shell, emit, {});
               });
  return table;
}

// The event commands behind the page's listen and unlisten: the page keeps its handlers itself, so the
// shell only has to let them through (or refuse them) like any command.
const CommandSpec& event_command(std::string_view name) {
  // Built on the first call and then kept, because the caller holds on to the address of the
  // returned row.
  static const std::vector<CommandSpec> commands = [] {
    std::vector<CommandSpec> out;
    for (std::string_view command : {package::EVENT_LISTEN_COMMAND, package::EVENT_UNLISTEN_COMMAND}) {
      out.push_back(CommandSpec{command,
                                RunMode::Inline,
                                {{"event", ArgType::Text}},
                                [](platform::App&, Shell&, const CommandArgs&) { return null_answer(); },
                                {}});
    }
    return out;
  }();
  // A name other than the listen command gets the unlisten row, so the caller must have checked
  // that it is one of the two.
  return name == package::EVENT_LISTEN_COMMAND ? commands[0] : commands[1];
}

std::string invalid_arg(const CommandSpec& spec, const ArgSpec& arg, const std::string& why) {
  return "invalid args `" + std::string(arg.key) + "` for command `" + std::string(spec.name) + "`: " + why;
}

// Words the type that was found, for the refusal text. With an integer wanted, -1 gives "an
// integer out of range"; with a string wanted, 7 gives just "a number". Fractions are tested
// first, and non-numbers fall through to the JSON library's own type name.
std::string type_word(const nlohmann::json& value, bool wanted_integer) {
  if (value.is_number_float()) return "a number with a fraction";
  if (value.is_number_integer()) return wanted_integer ? "an integer out of range" : "a number";
  return std::string("a ") + value.type_name();
}

// Answers the page on the main thread with the JSON text or the failure text.
void answer(platform::Reply& reply, const InlineAnswer& result) {
  if (result.ok()) {
    // An indent of -1 keeps the text on one line. The replace handler puts U+FFFD for invalid
    // UTF-8, where the default handler would throw and leave the page without an answer.
    reply.resolve(result.value().dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace));
  } else {
    reply.reject(result.error());
  }
}

// The worker keeps references to app, shell and spec after this function has returned, so all
// three must outlive the task. The spec does, being a row of the static table; the arguments and
// the reply belong to the caller's invocation and are moved in instead.
void start_task(platform::App& app, Shell& shell, const CommandSpec& spec, CommandArgs args,
                platform::Reply reply) {
  // Both lambdas below need the reply, and neither is mutable, so a reply captured by value could
  // not be moved from the first into the second. The shared pointer can simply be copied.
  auto shared_reply = std::make_shared<platform::Reply>(std::move(reply));
  // Every task command waits: the keychain up to its time-out, the update lock behind a running check or
  // install, the network. Each runs on a thread of its own from the pool for blocking work, so a long
  // download or a hung keychain never holds up the commands that come after it.
  app.state<TaskRuntime>().spawn_waiting("blocking-task", [&app, &shell, &spec, args = std::move(args),
                                                           shared_reply] {
    CommandAnswer result = spec.task(app, shell, args, posting_emitter(app));
    // The body has finished by now, and only the result travels. The reply is resolved or rejected
    // inside the posted function, never on the worker.
    app.post_to_main([shared_reply, result = std::move(result)] {
      if (result.ok()) {
        shared_reply->resolve(result.value().dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
      } else {
        shared_reply->reject(result.error());
      }
    });
  });
}

}  // namespace

std::optional<std::string> CommandArgs::optional_text(std::size_t i) const {
  // An index past the end throws through at(); a value that is not a text gives none.
  if (const auto* text = std::get_if<std::string>(&values.at(i))) return *text;
  return std::nullopt;
}

const std::vector<CommandSpec>& command_table() {
  // Filled once, on first use, and not changed afterwards, so the row pointers from find_command
  // stay valid.
  static std::vector<CommandSpec> table = build_table();
  return table;
}

const CommandSpec* find_command(std::string_view name) {
  for (const CommandSpec& spec : command_table()) {
    if (spec.name == name) return &spec;
  }
  return nullptr;
}

// Adds exactly one value per ArgSpec, even for an absent optional text, so a value's index matches
// its spec's index. A refusal returns at once and the values gathered so far are discarded.
core::Result<CommandArgs, std::string> extract_args(const CommandSpec& spec, const nlohmann::json& args) {
  CommandArgs out;
  for (const ArgSpec& arg : spec.args) {
    const nlohmann::json* value = nullptr;
    // Arguments that are not an object, such as an array, count as having no keys: required ones
    // are then reported missing, and a command without arguments still runs.
    if (args.is_object()) {
      auto it = args.find(arg.key);
      if (it != args.end()) value = &*it;
    }
    bool absent = value == nullptr || value->is_null();
    switch (arg.type) {
      case ArgType::Text:
      case ArgType::OptionalText:
        if (absent) {
          if (arg.type == ArgType::OptionalText) {
            out.values.emplace_back(std::monostate{});
            break;
          }
          return core::fail(invalid_arg(
              spec, arg,
              "command " + std::string(spec.name) + " missing required key " + std::string(arg.key)));
        }
        if (!value->is_string())
          return core::fail(
              invalid_arg(spec, arg, "invalid type: " + type_word(*value, false) + ", expected a string"));
        out.values.emplace_back(value->get<std::string>());
        break;
      case ArgType::U32:
        // Only a missing key is reported as missing here; an explicit null goes on to the type
        // check and is refused as an invalid type.
        if (value == nullptr) {
          return core::fail(invalid_arg(
              spec, arg,
              "command " + std::string(spec.name) + " missing required key " + std::string(arg.key)));
        }
        // The JSON parser stores non-negative integers as unsigned, so this is the usual path:
        // 4294967295 passes and 4294967296 is refused. The range is checked before the cast, which
        // would otherwise wrap 4294967296 to 0.
        if (value->is_number_unsigned() && value->get<std::uint64_t>() <= 0xFFFFFFFFull) {
          out.values.emplace_back(static_cast<std::uint32_t>(value->get<std::uint64_t>()));
        } else if (value->is_number_integer() && !value->is_number_unsigned() &&
                   value->get<std::int64_t>() >= 0 && value->get<std::int64_t>() <= 0xFFFFFFFFll) {
          // Reached by a non-negative value held as a signed integer, as JSON built from a C++ int
          // is.
          out.values.emplace_back(static_cast<std::uint32_t>(value->get<std::int64_t>()));
        } else {
          return core::fail(invalid_arg(
              spec, arg,
              "invalid type: " + type_word(*value, true) + ", expected an unsigned 32-bit integer"));
        }
        break;
    }
  }
  return out;
}

std::string unknown_command_text() { return "unknown command"; }

void dispatch_command(platform::App& app, platform::Invocation invocation) {
  // With exceptions turned off, broken JSON gives a discarded value, which is not an object and so
  // fails the next check.
  nlohmann::json message = nlohmann::json::parse(invocation.message_json, nullptr, false);
  if (!message.is_object() || !message.contains("cmd") || !message["cmd"].is_string()) {
    invocation.reply.reject("invalid message");
    return;
  }
  std::string name = message["cmd"].get<std::string>();
  // A message without arguments is treated as if it had sent an empty object.
  nlohmann::json args = message.contains("args") ? message["args"] : nlohmann::json::object();

  // Where the message came from. The channel carries messages of the top frame only (its script runs in a
  // world of its own there); the window's current document decides the origin.
  platform::Window* window = app.window(invocation.window_label);
  // If the window is already gone, the address is empty and the permission check decides on that.
  std::string page_url = window != nullptr ? window->web_view().url() : std::string();
  package::InvocationSource source{invocation.window_label, page_url, true};

  Shell& shell = app.state<Shell>();
  // Hooks come before the permission check and the table, and only for the main window showing an
  // in-app address. A true result ends the dispatch here, so the hook must have taken care of the
  // reply; false lets the message go on as usual.
  if (shell.settings.test_hooks && invocation.window_label == MAIN_WINDOW_LABEL && window != nullptr &&
      core::is_in_app_url(page_url) && dispatch_test_hook(app, shell.settings, name, args, invocation)) {
    return;
  }
  // Checked before the lookup, so a name that is not allowed gets the same refusal whether or not
  // a command has it. Only allowed names can reach "unknown command".
  if (!package::invocation_allowed(name, source)) {
    invocation.reply.reject(package::refusal_text(name));
    return;
  }
  // The two event commands are not in the table, so a miss here is followed by a second look for
  // them.
  const CommandSpec* spec = find_command(name);
  if (spec == nullptr && (name == package::EVENT_LISTEN_COMMAND || name == package::EVENT_UNLISTEN_COMMAND))
    spec = &event_command(name);
  if (spec == nullptr || (spec->run == RunMode::Task && !spec->task)) {
    invocation.reply.reject(unknown_command_text());
    return;
  }
  auto extracted = extract_args(*spec, args);
  if (!extracted.ok()) {
    invocation.reply.reject(extracted.error());
    return;
  }
  if (spec->run == RunMode::Inline) {
    answer(invocation.reply, spec->body(app, shell, extracted.value()));
    return;
  }
  // The reply is moved away here, so nothing after this line may use it.
  start_task(app, shell, *spec, std::move(extracted).value(), std::move(invocation.reply));
}

}  // namespace larkspin::desktop
