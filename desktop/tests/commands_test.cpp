// The page's commands through the dispatcher: permissions, the table, argument extraction, the answers.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "commands/dispatch.hpp"
#include "language/language.hpp"
#include "larkspin/core/labels.hpp"
#include "larkspin/package/permissions.hpp"
#include "menus/menus.hpp"
#include "support.hpp"

namespace larkspin::desktop {
namespace {

using testing::ScopedEnv;
using testing::ShellHarness;
using testing::StderrCapture;
using Lines = std::vector<std::string>;

// Splices both parts in unescaped, so a test can pass arguments that are not an object, such as
// [5]. A command name with a quote or backslash would break the JSON around it.
std::string message(const std::string& cmd, const std::string& args = "{}") {
  return R"({"cmd":")" + cmd + R"(","args":)" + args + "}";
}

class Commands : public ::testing::Test {
 protected:
  void SetUp() override {
    h.app.set_command_handler(dispatch_command);
    h.make_main_window();
    // The permission check judges the page by its address, so without an in-app one every command
    // posted here would be refused.
    h.app.fake_window("main")->view.m_url = "larkspin://localhost/index.html";
    platform::TraySpec tray;
    tray.id = "main";
    h.app.create_tray(std::move(tray));
    // Drops the calls that building the window and tray recorded, so that a test can assert an
    // empty list and mean its own commands.
    h.app.calls.clear();
    // The environment guards below are members and therefore already in force when this read
    // happens.
    h.read_settings_now();
  }
  platform::fake::ReplyRecord post(const std::string& cmd, const std::string& args = "{}") {
    return h.app.post_message("main", message(cmd, args));
  }
  ShellHarness h;
  ScopedEnv no_open{"LARKSPIN_NO_OPEN", "1"};
  ScopedEnv hooks{"LARKSPIN_TEST_HOOKS", nullptr};
};

// Flattens each row into one string, such as "badge_set inline count:u32", so that a single
// comparison pins the order, the run mode and the argument types, and a failure prints the whole
// table. The order matters beyond this test: the task test at the end replaces a row by its index.
TEST(CommandTable, HoldsTheTwelveCommandsWithTheirArgumentsAndModes) {
  std::vector<std::string> rows;
  for (const CommandSpec& spec : command_table()) {
    std::string row = std::string(spec.name) + (spec.run == RunMode::Inline ? " inline" : " task");
    for (const ArgSpec& arg : spec.args) {
      row += " " + std::string(arg.key) + ":" +
             (arg.type == ArgType::Text           ? "text"
              : arg.type == ArgType::OptionalText ? "text?"
                                                  : "u32");
    }
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (Lines{"shell_config inline", "secret_get task", "secret_set task value:text",
                         "secret_delete task", "shell_ready inline", "crash_take inline",
                         "notify_show inline title:text body:text link:text? tag:text?",
                         "badge_set inline count:u32", "language_set inline language:text",
                         "open_external inline url:text", "update_check task", "update_apply task"}));
}

// The fourteen are the twelve rows of the command table plus the two event commands, listen and
// unlisten. The comparison is ordered, so the list must also come back sorted by name.
TEST(Permissions, AllowExactlyTheFourteenCommandsForTheLocalMainPage) {
  std::vector<std::string> names;
  for (const package::AllowedCommand& command : package::allowed_commands()) {
    names.push_back(command.name);
    EXPECT_TRUE(command.condition.local_only);
    EXPECT_EQ(command.condition.window_patterns, Lines{"main"});
  }
  EXPECT_EQ(names, (Lines{"badge_set", "crash_take", "language_set", "notify_show", "open_external",
                          "plugin:event|listen", "plugin:event|unlisten", "secret_delete", "secret_get",
                          "secret_set", "shell_config", "shell_ready", "update_apply", "update_check"}));
  const package::PermissionManifest& app = package::app_manifest();
  EXPECT_EQ(app.name, "__app-acl__");
  // Twenty-four fits one allow and one deny entry for each of the twelve table commands. Only the
  // two ends are sampled: the badge_set pair at 0 and 1, and the last deny entry at 23.
  ASSERT_EQ(app.permissions.size(), 24u);
  EXPECT_EQ(app.permissions[0].identifier, "allow-badge-set");
  EXPECT_EQ(app.permissions[0].commands_allowed, Lines{"badge_set"});
  EXPECT_EQ(app.permissions[1].identifier, "deny-badge-set");
  EXPECT_EQ(app.permissions[1].commands_denied, Lines{"badge_set"});
  EXPECT_EQ(app.permissions[23].identifier, "deny-update-check");
  EXPECT_TRUE(app.default_set.empty());
}

// The first row is the baseline, and each refused row changes just one field of it, so a wrong
// answer points at the rule that slipped. The host is compared without regard to case, whereas a
// command name is not: LOCALHOST passes and Badge_set does not.
TEST(Permissions, RefuseOtherWindowsOriginsAndSubFrames) {
  struct Case {
    std::string_view command, label, url;
    bool top;
    bool allowed;
  } cases[] = {
      {"badge_set", "main", "larkspin://localhost/index.html", true, true},
      {"plugin:event|listen", "main", "larkspin://LOCALHOST/", true, true},
      {"plugin:event|emit", "main", "larkspin://localhost/index.html", true, false},
      {"plugin:window|close", "main", "larkspin://localhost/index.html", true, false},
      {"Badge_set", "main", "larkspin://localhost/index.html", true, false},
      {"badge_set", "other", "larkspin://localhost/index.html", true, false},
      {"badge_set", "main", "https://chat.example.com/", true, false},
      {"badge_set", "main", "larkspin://localhost:8080/", true, false},
      {"badge_set", "main", "about:blank", true, false},
      {"badge_set", "main", "larkspin://localhost/index.html", false, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(package::invocation_allowed(c.command, {c.label, c.url, c.top}), c.allowed)
        << c.command << " " << c.label << " " << c.url << " " << c.top;
  }
}

TEST_F(Commands, ARefusedSourceRunsNothing) {
  StderrCapture err;
  // The last address has the application's own scheme but another host, which shows that the
  // scheme alone does not admit a page.
  for (const char* url : {"https://chat.example.com/", "about:blank", "larkspin://evil.example/index.html"}) {
    h.app.fake_window("main")->view.m_url = url;
    EXPECT_EQ(post("badge_set", R"({"count":5})").rejected, "command badge_set not allowed") << url;
  }
  EXPECT_EQ(h.app.post_message("other", message("badge_set", R"({"count":5})")).rejected,
            "command badge_set not allowed");
  // A refusal has to come before any effect: had the command run, the count would be 5 rather than
  // 0.
  EXPECT_EQ(h.shell->unread.with([](std::uint32_t& u) { return u; }), 0u);
  EXPECT_TRUE(h.app.calls.empty());
  EXPECT_TRUE(err.lines().empty());
}

// Names are matched whole, with no trimming and no case folding, so a trailing space is enough for
// a refusal. The refusal repeats the name exactly as it was sent, which for the empty name leaves
// two spaces in a row.
TEST_F(Commands, NamesOutsideTheTableAreRefusedAndRunNothing) {
  StderrCapture err;
  for (const char* name :
       {"Badge_set", "badge_set ", "badgeset", "plugin:event|emit", "fixture_loaded", ""}) {
    EXPECT_EQ(post(name, R"({"count":5})").rejected, "command " + std::string(name) + " not allowed") << name;
  }
  EXPECT_TRUE(h.app.calls.empty());
  EXPECT_TRUE(err.lines().empty());
  // These fail one step earlier, before there is a command name to judge: not an object, a cmd
  // that is not a string, no cmd at all, and JSON that is cut off. Hence the different answer.
  for (const char* json : {"null", "[]", R"({"cmd":7})", R"({"name":"x"})", "{"}) {
    EXPECT_EQ(h.app.post_message("main", json).rejected, "invalid message") << json;
  }
}

TEST_F(Commands, TaskCommandsWithoutABodyAnswerUnknownCommand) {
  // None of these four takes arguments, so the empty object gets through extraction and the absent
  // body is what decides the answer.
  for (const char* name : {"secret_get", "secret_delete", "update_check", "update_apply"}) {
    // The lookup is dereferenced unchecked, so each name listed above must be a row of the table.
    if (find_command(name)->task) continue;  // plugged in by the secret store or the updater
    EXPECT_EQ(post(name).rejected, "unknown command") << name;
  }
}

// Pins the exact refusal texts. The range ends at 4294967295, so 4294967296 is the first value too
// large, and text such as "3" is not converted. Arguments given as an array count as an object
// without the key.
TEST_F(Commands, BadgeCountsAreExtractedStrictly) {
  struct Case {
    const char* args;
    std::optional<std::string> refusal;
  } cases[] = {
      {R"({"count":-1})",
       "invalid args `count` for command `badge_set`: invalid type: an integer out of range, expected an "
       "unsigned 32-bit integer"},
      {R"({"count":2.5})",
       "invalid args `count` for command `badge_set`: invalid type: a number with a fraction, expected an "
       "unsigned 32-bit integer"},
      {R"({"count":4294967296})",
       "invalid args `count` for command `badge_set`: invalid type: an integer out of range, expected an "
       "unsigned 32-bit integer"},
      {R"({"count":"3"})",
       "invalid args `count` for command `badge_set`: invalid type: a string, expected an unsigned 32-bit "
       "integer"},
      {R"({"count":null})",
       "invalid args `count` for command `badge_set`: invalid type: a null, expected an unsigned 32-bit "
       "integer"},
      {R"({})", "invalid args `count` for command `badge_set`: command badge_set missing required key count"},
      {R"([5])",
       "invalid args `count` for command `badge_set`: command badge_set missing required key count"},
  };
  for (const Case& c : cases) {
    platform::fake::ReplyRecord reply = post("badge_set", c.args);
    EXPECT_EQ(reply.rejected, c.refusal) << c.args;
  }
  // Checked before the valid posts below, which do change the count.
  EXPECT_EQ(h.shell->unread.with([](std::uint32_t& u) { return u; }), 0u);
  EXPECT_TRUE(h.app.badges.empty());
  EXPECT_EQ(post("badge_set", R"({"count":0})").resolved, "null");
  EXPECT_EQ(post("badge_set", R"({"count":4294967295})").resolved, "null");
  // Keys the table does not know are ignored, and the last accepted post wins: 0, then 4294967295,
  // then 2.
  EXPECT_EQ(post("badge_set", R"({"count":2,"extra":true})").resolved, "null");
  EXPECT_EQ(h.shell->unread.with([](std::uint32_t& u) { return u; }), 2u);
}

TEST_F(Commands, NotifyArgumentsAreExtractedInTableOrder) {
  ScopedEnv pretend{"LARKSPIN_NOTIFY_PRETEND", "1"};
  ScopedEnv no_notify{"LARKSPIN_NO_NOTIFY", nullptr};
  StderrCapture err;
  // Two arguments are wrong here, a missing title and a numeric tag. The title comes first in the
  // table, so it is the one reported.
  EXPECT_EQ(post("notify_show", R"({"body":"b","tag":7})").rejected,
            "invalid args `title` for command `notify_show`: command notify_show missing required key title");
  // The link is left out as well, but it is optional, so extraction moves on to the tag.
  EXPECT_EQ(post("notify_show", R"({"title":"t","body":"b","tag":7})").rejected,
            "invalid args `tag` for command `notify_show`: invalid type: a number, expected a string");
  EXPECT_EQ(post("notify_show", R"({"title":"t","body":"b","link":false})").rejected,
            "invalid args `link` for command `notify_show`: invalid type: a boolean, expected a string");
  EXPECT_TRUE(err.lines().empty());
  EXPECT_EQ(post("notify_show", R"({"title":"t","body":"b"})").resolved, "true");
  // For an optional argument null means the same as leaving it out, unlike the required count of
  // badge_set, where null is refused.
  EXPECT_EQ(post("notify_show", R"({"title":"t","body":"b","link":null,"tag":null})").resolved, "true");
}

// The answer is compared as text, so the order of the keys and the absence of spaces are part of
// what is pinned.
TEST_F(Commands, ShellConfigAnswersCompactInOrder) {
  h.app.languages = {"zh-Hant-TW", "en"};
  EXPECT_EQ(post("shell_config").resolved,
            R"({"serverOrigin":"http://127.0.0.1:4100","apiBase":"http://127.0.0.1:4100/api",)"
            R"("wsBase":"ws://127.0.0.1:4100/events","version":"0.1.33","platform":"linux",)"
            R"("updatesEnabled":true,"systemLocales":["zh-Hant-TW","en"]})");
  // Changed between two posts to show that the languages are read for each answer, and that none
  // gives an empty array rather than a missing key.
  h.app.languages = {};
  EXPECT_NE(post("shell_config").resolved->find(R"("systemLocales":[])"), std::string::npos);
}

// Builds its own platform and Shell, because the address result is handed over at construction and
// this case needs one that was refused.
TEST(ShellConfigRefused, AnswersTheAddressRefusalEveryTime) {
  platform::fake::FakePlatform app;
  ShellHarness other;  // lends its secret store
  auto shell =
      std::make_shared<Shell>(core::parse_server_address(std::string_view("http://chat.example.com")), "",
                              std::chrono::steady_clock::now(), other.shell->secrets);
  app.manage(shell);
  app.manage(std::make_shared<TaskRuntime>(1));
  app.set_command_handler(dispatch_command);
  platform::WindowSpec spec;
  spec.label = "main";
  app.create_window(spec, {});
  app.fake_window("main")->view.m_url = "larkspin://localhost/";
  StderrCapture err;
  // The second round shows that the refusal is kept and not used up by the first answer.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(app.post_message("main", message("shell_config")).rejected, "config: Insecure");
  }
  EXPECT_TRUE(err.lines().empty());
}

TEST_F(Commands, ShellReadyReleasesHeldLinksInOrder) {
  // Fixes the harness's clock, so that the ms value in the expected log lines is known in advance.
  h.now_ms = 1234;
  // Puts three links into the holder before the page has reported ready, so they are held instead
  // of delivered.
  h.shell->links.with([](core::LinkHolder& holder) {
    for (const char* text : {"tidewren://c/w/1", "tidewren://c/w/2", "tidewren://c/w/3"}) {
      (void)core::offer_link(holder, core::parse_deep_link(text).value(), 0);
    }
  });
  StderrCapture err;
  EXPECT_EQ(post("shell_ready").resolved, R"({"pendingLinks":3})");
  // The first call emptied the holder, so the second releases nothing.
  EXPECT_EQ(post("shell_ready").resolved, R"({"pendingLinks":0})");
  // The ready line, with its count, comes before the deliveries it announces, and these keep the
  // order in which the links were offered.
  EXPECT_EQ(
      err.lines(),
      (Lines{"[larkspin] ready ms=1234 held_links=3", "[larkspin] deeplink delivered tidewren://c/w/1",
             "[larkspin] deeplink delivered tidewren://c/w/2",
             "[larkspin] deeplink delivered tidewren://c/w/3", "[larkspin] ready ms=1234 held_links=0"}));
  const auto& scripts = h.app.fake_window("main")->view.scripts;
  // One script for each link; the second shell_ready adds none.
  ASSERT_EQ(scripts.size(), 3u);
  EXPECT_NE(scripts[0].find(R"({"event":"shell://link","payload":{"url":"tidewren://c/w/1"}})"),
            std::string::npos);
  EXPECT_NE(scripts[2].find(R"("tidewren://c/w/3")"), std::string::npos);
}

TEST_F(Commands, OpenExternalAnswersNullOrTheGatesText) {
  EXPECT_EQ(post("open_external", R"({"url":"https://example.com/a?b#c"})").resolved, "null");
  // Refused by the gate on its scheme: the https address above passes with the same host.
  EXPECT_EQ(post("open_external", R"({"url":"http://example.com/"})").rejected, "not_allowed");
  ScopedEnv opening{"LARKSPIN_NO_OPEN", nullptr};
  // The settings are read again so that the changed variable takes effect. The failure planted
  // next then reaches the page with "open: " in front.
  h.read_settings_now();
  h.app.open.fail_with = "no handler";
  EXPECT_EQ(post("open_external", R"({"url":"mailto:a@example.com"})").rejected, "open: no handler");
}

// These two are answered although they are not rows of the command table, and a missing key is
// reported in the same words as for the commands that are.
TEST_F(Commands, EventCommandsNeedAnEventName) {
  EXPECT_EQ(post("plugin:event|listen", R"({"event":"shell://link"})").resolved, "null");
  EXPECT_EQ(post("plugin:event|unlisten", R"({"event":"shell://link"})").resolved, "null");
  EXPECT_EQ(
      post("plugin:event|listen").rejected,
      "invalid args `event` for command `plugin:event|listen`: command plugin:event|listen missing required "
      "key event");
}

TEST_F(Commands, LanguageSetRebuildsMenuBarAndTray) {
  EXPECT_EQ(post("language_set", R"({"language":"EN"})").rejected, "language: unknown");
  EXPECT_EQ(post("language_set", R"({"language":"zh-tw"})").rejected, "language: unknown");
  // A refused code must fail before either the menu bar or the tray is touched.
  EXPECT_TRUE(h.app.calls.empty());
  // Set directly, so that the tooltip check below proves the rebuilt tray carries the current
  // unread count and not just the new language.
  h.shell->unread.with([](std::uint32_t& u) { u = 3; });
  std::size_t ar = *core::find_language("ar");
  EXPECT_EQ(post("language_set", R"({"language":"ar"})").resolved, "null");
  EXPECT_EQ(h.shell->chosen_language.with([](std::optional<std::size_t>& c) { return c; }), ar);
  ASSERT_TRUE(h.app.menu.installed.has_value());
  EXPECT_EQ(h.app.menu.installed->submenus[1].title, core::MENU_LABELS[ar].file);
  platform::fake::FakeTray& tray = *h.app.fake_tray("main");
  EXPECT_EQ(tray.spec.tooltip, core::unread_title(ar, 3));
  EXPECT_EQ(tray.spec.menu[0].text, core::TRAY_LABELS[ar].open);
  // The language chosen by command outranks the system's list, so German here changes nothing.
  h.app.languages = {"de-DE"};
  EXPECT_EQ(resolve_language(h.app, *h.shell), ar);
  // The same language again rebuilds all the same.
  h.app.calls.clear();
  EXPECT_EQ(post("language_set", R"({"language":"ar"})").resolved, "null");
  // The list was cleared, so both entries stem from the repeated command: one for the menu bar and
  // one for the tray.
  EXPECT_EQ(h.app.calls_starting("menu_bar set").size() + h.app.calls_starting("tray main menu").size(), 2u);
}

// The menu bar's failure goes to the log and not to the page, and it does not stop the tray, whose
// tooltip still turns German with a count of 0.
TEST_F(Commands, AMenuBarFailureStillAnswersNull) {
  h.app.menu.fail_with = "broken";
  StderrCapture err;
  EXPECT_EQ(post("language_set", R"({"language":"de"})").resolved, "null");
  EXPECT_EQ(err.lines(), Lines{"[larkspin] menu bar stays as it was: broken"});
  EXPECT_EQ(h.app.fake_tray("main")->spec.tooltip, core::unread_title(*core::find_language("de"), 0));
}

// A task body of this test's own: it waits for the test's signal, so the answer order is the test's.
struct Gate {
  // Guards both flags. The test sets open and waits for done, the task body does the reverse, and
  // both wait on the one condition variable.
  std::mutex mutex;
  std::condition_variable cv;
  bool open = false;
  bool done = false;
};

// Holds a task at the gate while an inline command is posted and answered, then opens the gate and
// pumps the posted work by hand until the task's answer arrives.
TEST(TaskCommands, RunOnTheRuntimeAndAnswerOnTheMainThreadAfterTheirEvents) {
  ShellHarness h;
  h.app.set_command_handler(dispatch_command);
  h.make_main_window();
  h.app.fake_window("main")->view.m_url = "larkspin://localhost/";
  // Shared, because the task body keeps its own copy of the pointer and runs on another thread.
  auto gate = std::make_shared<Gate>();
  CommandSpec spec{
      "update_check",
      RunMode::Task,
      {},
      {},
      [gate](platform::App&, Shell&, const CommandArgs&, const TaskEmitter& emit) -> CommandAnswer {
        std::unique_lock<std::mutex> lock(gate->mutex);
        // The flag is tested before sleeping, so a gate opened before the worker gets here is not
        // missed.
        gate->cv.wait(lock, [&] { return gate->open; });
        emit("shell://update-error", nlohmann::json{{"stage", "check"}});
        // Set after the event is emitted, so once the test sees it the emit call has already
        // returned.
        gate->done = true;
        gate->cv.notify_all();
        return nlohmann::json("done");
      }};
  // The real table's row is replaced for this test by one with a body of the test's own.
  auto& table = const_cast<std::vector<CommandSpec>&>(command_table());
  // Row 10 is update_check, the eleventh name in the order pinned by the table test; a row
  // inserted before it moves this index. The table is shared by the whole process, so the saved
  // row has to go back. An ASSERT between the swap and the restore could leave the test early and
  // skip that, so such checks belong after it.
  CommandSpec saved = table[10];
  table[10] = spec;
  auto task_reply = h.app.post_message_later("main", message("update_check"));
  auto badge_reply = h.app.post_message("main", message("badge_set", R"({"count":1})"));
  EXPECT_EQ(badge_reply.resolved, "null");  // answered at once, before the task
  // The body still waits at the gate, so there can be neither an answer nor a refusal yet.
  EXPECT_FALSE(task_reply->resolved || task_reply->rejected);
  {
    std::unique_lock<std::mutex> lock(gate->mutex);
    gate->open = true;
    gate->cv.notify_all();
    // Waiting releases the mutex, which the worker needs before it can leave its own wait.
    gate->cv.wait(lock, [&] { return gate->done; });
  }
  // Give the worker time to post its answer after the body returned.
  for (int i = 0; i < 6000 && !task_reply->resolved; ++i) {
    // The answer is delivered only when the posted work is run on this thread, so sleeping alone
    // would never finish the reply. The loop gives up after 6000 rounds of 5 ms, about 30 seconds,
    // and ends early only on a resolved reply, not on a rejected one.
    h.app.run_posted_tasks();
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  table[10] = saved;
  // The answer is JSON text, so the string keeps its quotes.
  EXPECT_EQ(task_reply->resolved, "\"done\"");
  const auto& scripts = h.app.fake_window("main")->view.scripts;
  // The event is the only script expected, since the answers come back through the reply records.
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_NE(scripts[0].find("shell://update-error"), std::string::npos);
}

}  // namespace
}  // namespace larkspin::desktop
