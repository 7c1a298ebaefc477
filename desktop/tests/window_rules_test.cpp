// The window rules that every backend shares (platform/window.cpp), seen through the fake: the address a
// new window loads first, one window per label and one tray icon per id, and a close nobody refused.
#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "platform/fake/fake_platform.hpp"
#include "platform/window.hpp"

namespace larkspin::platform {
namespace {

struct StartAddress {
  std::string url;
  std::string loaded;
};

void PrintTo(const StartAddress& c, std::ostream* os) { *os << '"' << c.url << '"'; }

class WindowStartAddress : public ::testing::TestWithParam<StartAddress> {};

TEST_P(WindowStartAddress, IsAPathOfTheApplicationsOwnOrigin) {
  EXPECT_EQ(window_start_address("larkspin", GetParam().url), GetParam().loaded);
  // A window built with that url stands at the same address.
  fake::FakePlatform app;
  WindowSpec spec;
  spec.label = "main";
  spec.url = GetParam().url;
  ASSERT_TRUE(app.create_window(spec, {}).ok());
  EXPECT_EQ(app.fake_window("main")->view.url(), GetParam().loaded);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WindowStartAddress,
    ::testing::Values(StartAddress{"index.html", "larkspin://localhost/index.html"},
                      StartAddress{"/index.html", "larkspin://localhost/index.html"},
                      StartAddress{"///index.html#/w/ws1", "larkspin://localhost/index.html#/w/ws1"},
                      StartAddress{"", "larkspin://localhost/"},
                      // Even an absolute address is a path of the application's origin: the window never
                      // starts anywhere else.
                      StartAddress{"https://chat.example.com/",
                                   "larkspin://localhost/https://chat.example.com/"}),
    [](const ::testing::TestParamInfo<StartAddress>& info) { return "case" + std::to_string(info.index); });

TEST(WindowRules, ASecondWindowWithTheSameLabelIsRefusedBeforeTheBackendBuildsIt) {
  fake::FakePlatform app;
  WindowSpec spec;
  spec.label = "main";
  spec.url = "index.html";
  ASSERT_TRUE(app.create_window(spec, {}).ok());
  app.calls.clear();
  spec.url = "other.html";
  auto again = app.create_window(spec, {});
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "a window labelled \"main\" exists already");
  EXPECT_TRUE(app.calls.empty());
  EXPECT_EQ(app.fake_window("main")->view.url(), "larkspin://localhost/index.html");
}

TEST(WindowRules, ASecondTrayIconWithTheSameIdIsRefused) {
  fake::FakePlatform app;
  TraySpec spec;
  spec.id = "main";
  spec.tooltip = "first";
  auto first = app.create_tray(spec);
  ASSERT_TRUE(first.ok());
  app.calls.clear();
  spec.tooltip = "second";
  auto again = app.create_tray(spec);
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error(), "a tray icon \"main\" exists already");
  EXPECT_TRUE(app.calls.empty());
  EXPECT_EQ(app.tray("main"), first.value());
  EXPECT_EQ(app.fake_tray("main")->spec.tooltip, "first");
}

TEST(WindowRules, ACloseThatNobodyRefusedHidesTheWindowAndKeepsIt) {
  fake::FakePlatform app;
  WindowSpec spec;
  spec.label = "main";
  ASSERT_TRUE(app.create_window(spec, {}).ok());
  fake::FakeWindow& window = *app.fake_window("main");
  window.visible = true;
  app.calls.clear();
  EXPECT_FALSE(window.fire(WindowEventKind::CloseRequested).close_prevented());
  EXPECT_FALSE(window.visible);
  EXPECT_EQ(app.calls, std::vector<std::string>{"window main hide"});
  EXPECT_EQ(app.fake_window("main"), &window);
  // A refused close leaves it on the screen.
  window.visible = true;
  window.on_event([](Window&, WindowEvent& event) { event.prevent_close(); });
  app.calls.clear();
  EXPECT_TRUE(window.fire(WindowEventKind::CloseRequested).close_prevented());
  EXPECT_TRUE(window.visible);
  EXPECT_TRUE(app.calls.empty());
}

}  // namespace
}  // namespace larkspin::platform
