// Deep-link delivery against the link holder: held while the page is not ready, delivered once it is,
// redacted in the log and whole to the page, repeats dropped within the window.
#include "links/links.hpp"

#include <gtest/gtest.h>

#include "commands/shell_commands.hpp"
#include "policy/policy.hpp"
#include "support.hpp"

namespace larkspin::desktop {
namespace {

using testing::ShellHarness;
using testing::StderrCapture;
using Lines = std::vector<std::string>;

// The part after "invite/" must reach the page unchanged and must not appear in the log.
constexpr const char* INVITE = "tidewren://invite/Zq7Xv2Lm9Kp4Rt8Wn3Ys6Hb1";

// Starts with a main window but a page that is not ready, so a test that wants immediate delivery
// calls shell_ready first. The scripts are read from the window itself, which must therefore
// exist.
class Delivery : public ::testing::Test {
 protected:
  void SetUp() override { h.make_main_window(); }
  const std::vector<std::string>& scripts() { return h.app.fake_window("main")->view.scripts; }
  ShellHarness h;
};

TEST_F(Delivery, AReadyPageGetsTheWholeLinkWhileTheLogShowsItRedacted) {
  (void)shell_ready(h.app, *h.shell);
  StderrCapture err;
  EXPECT_TRUE(receive_link_text(h.app, INVITE));
  EXPECT_EQ(err.lines(), Lines{"[larkspin] deeplink delivered tidewren://invite/<redacted>"});
  // Asserted, since the first script is searched next.
  ASSERT_EQ(scripts().size(), 1u);
  EXPECT_NE(scripts()[0].find(std::string(R"({"event":"shell://link","payload":{"url":")") + INVITE + "\"}}"),
            std::string::npos);
}

TEST_F(Delivery, APageLoadHoldsLinksUntilTheNextShellReady) {
  (void)shell_ready(h.app, *h.shell);
  // The start of a page load takes readiness away again, because the new page has not yet
  // announced itself and a script sent now could be lost.
  on_page_load(h.app, platform::PageLoadEvent::Started);
  StderrCapture err;
  EXPECT_TRUE(receive_link_text(h.app, "tidewren://c/ws1/conv2"));
  EXPECT_TRUE(scripts().empty());
  // The clock value reappears in the ready line as ms=40.
  h.now_ms = 40;
  InlineAnswer answer = shell_ready(h.app, *h.shell);
  // The answer counts the links that were waiting, and they are delivered during this same call,
  // after the ready line.
  EXPECT_EQ(answer.value().dump(), R"({"pendingLinks":1})");
  EXPECT_EQ(err.lines(), (Lines{"[larkspin] deeplink held until the page is ready tidewren://c/ws1/conv2",
                                "[larkspin] ready ms=40 held_links=1",
                                "[larkspin] deeplink delivered tidewren://c/ws1/conv2"}));
  EXPECT_EQ(scripts().size(), 1u);
}

TEST_F(Delivery, ARepeatWithinTwoSecondsIsDroppedAndLaterDeliveredAgain) {
  (void)shell_ready(h.app, *h.shell);
  StderrCapture err;
  // First delivered at 1000. At 2999 only 1999 ms have passed, so the repeat is dropped; at 3000 a
  // full 2000 ms have passed, so it is delivered. The dropped repeat must not restart the window,
  // or the link at 3000, just 1 ms later, would be dropped too.
  h.now_ms = 1000;
  receive_link_text(h.app, "tidewren://c/ws1/conv2");
  h.now_ms = 2999;
  receive_link_text(h.app, "TIDEWREN://c/ws1/conv2/");
  h.now_ms = 3000;
  receive_link_text(h.app, "tidewren://c/ws1/conv2");
  EXPECT_EQ(err.lines(), (Lines{"[larkspin] deeplink delivered tidewren://c/ws1/conv2",
                                "[larkspin] deeplink ignored (duplicate) tidewren://c/ws1/conv2",
                                "[larkspin] deeplink delivered tidewren://c/ws1/conv2"}));
  EXPECT_EQ(scripts().size(), 2u);
}

TEST_F(Delivery, BeyondEightHeldLinksTheOldestGoes) {
  StderrCapture err;
  // Nine links go into a holder for eight, so conv1 is pushed out when conv9 arrives.
  for (int i = 1; i <= 9; ++i) receive_link_text(h.app, "tidewren://c/ws1/conv" + std::to_string(i));
  (void)err.lines();
  // A second capture keeps the nine held lines apart from what shell_ready logs.
  StderrCapture ready;
  EXPECT_EQ(shell_ready(h.app, *h.shell).value().dump(), R"({"pendingLinks":8})");
  Lines lines = ready.lines();
  // One ready line and eight deliveries, oldest first: conv2 at index 1 and conv9 at index 8.
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[1], "[larkspin] deeplink delivered tidewren://c/ws1/conv2");
  EXPECT_EQ(lines[8], "[larkspin] deeplink delivered tidewren://c/ws1/conv9");
}

// With the page marked ready but no window, the link is logged as delivered and then gone; putting
// it back would leave it waiting for a later page.
TEST(DeliveryWithoutWindow, IsLoggedAndNotHeldAgain) {
  ShellHarness h;
  (void)shell_ready(h.app, *h.shell);
  StderrCapture err;
  receive_link_text(h.app, "tidewren://c/ws1/conv2");
  EXPECT_EQ(err.lines(), Lines{"[larkspin] deeplink delivered tidewren://c/ws1/conv2"});
  EXPECT_TRUE(h.shell->links.with([](core::LinkHolder& l) { return l.pending.empty(); }));
}

}  // namespace
}  // namespace larkspin::desktop
