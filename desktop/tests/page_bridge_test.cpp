// Events to the page: one call whose only argument is the JSON writer's output.
#include "commands/page_bridge.hpp"

#include <gtest/gtest.h>

#include "events/events.hpp"
#include "support.hpp"

namespace larkspin::desktop {
namespace {

using testing::ShellHarness;

std::string argument_of(const std::string& script) {
  const std::string head = "window.__LARKSPIN_EMIT__ && window.__LARKSPIN_EMIT__(";
  EXPECT_EQ(script.rfind(head, 0), 0u) << script;
  EXPECT_EQ(script.substr(script.size() - 2), ");");
  return script.substr(head.size(), script.size() - head.size() - 2);
}

TEST(EventScript, PayloadsThatLookLikeCodeStayData) {
  for (const char* text : {"\"); alert(1); (\"", "\\\\", "</script><script>x()</script>",
                           "line\nfeed\u2028sep", "quote ' and \""}) {
    nlohmann::json payload = {{"url", text}};
    nlohmann::json parsed = nlohmann::json::parse(argument_of(event_script("shell://link", payload)));
    EXPECT_EQ(parsed, (nlohmann::json{{"event", "shell://link"}, {"payload", payload}})) << text;
  }
}

TEST(EventScript, InvalidUtf8IsReplacedNotThrown) {
  nlohmann::json payload = {{"url", std::string("a\xff"
                                                "b")}};
  nlohmann::json parsed = nlohmann::json::parse(argument_of(event_script("shell://link", payload)));
  EXPECT_EQ(parsed["payload"]["url"],
            "a\xef\xbf\xbd"
            "b");
}

TEST(EmitEvent, GoesToTheMainWindowsPageAndNowhereBeforeItExists) {
  ShellHarness h;
  h.app.calls.clear();
  emit_event(h.app, "shell://link", nlohmann::json::object());
  EXPECT_TRUE(h.app.calls.empty());
  auto& window = h.make_main_window();
  emit_event(h.app, "shell://link", nlohmann::json{{"url", "tidewren://c/a/b"}});
  ASSERT_EQ(window.view.scripts.size(), 1u);
  EXPECT_EQ(nlohmann::json::parse(argument_of(window.view.scripts[0]))["payload"]["url"], "tidewren://c/a/b");
}

TEST(PageBridge, ThePageWorldNeverTouchesTheHandlerOnlyTheChannelDoes) {
  EXPECT_NE(page_bridge_script().find("__LARKSPIN__"), std::string_view::npos);
  EXPECT_EQ(page_bridge_script().find("messageHandlers"), std::string_view::npos);
  EXPECT_NE(channel_relay_script().find("messageHandlers.larkspin"), std::string_view::npos);
  EXPECT_NE(channel_relay_script().find("location.origin !== \"larkspin://localhost\""),
            std::string_view::npos);
}

}  // namespace
}  // namespace larkspin::desktop
