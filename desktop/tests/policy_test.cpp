// The web view's policy: in-app navigation, new windows, and the one gate to the system's opener.
#include "policy/policy.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "menus/menus.hpp"
#include "support.hpp"

namespace larkspin::desktop {
namespace {

using testing::ScopedEnv;
using testing::ShellHarness;
using testing::StderrCapture;
using Lines = std::vector<std::string>;

struct LinkCase {
  std::string url;
  bool allowed;
};

class OutsideLinks : public ::testing::TestWithParam<LinkCase> {};

TEST_P(OutsideLinks, OnlySecureWebAndMailAddressesPass) {
  EXPECT_EQ(is_allowed_outside_link(GetParam().url), GetParam().allowed) << GetParam().url;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutsideLinks,
    ::testing::Values(
        LinkCase{"https://example.com/a/b?q=1#frag", true}, LinkCase{"HTTPS://EXAMPLE.COM", true},
        LinkCase{"https://user@example.com/", false}, LinkCase{"https:///path", false},
        LinkCase{"https:example.com", false}, LinkCase{"http://example.com/", false},
        LinkCase{"mailto:someone@example.com", true}, LinkCase{"MailTo:x", true}, LinkCase{"mailto:", false},
        LinkCase{"mailto:?subject=x", false}, LinkCase{"https://example.com/" + std::string(2028, 'a'), true},
        LinkCase{"https://example.com/" + std::string(2029, 'a'), false}, LinkCase{"", false},
        LinkCase{"https://example.com/a b", false}, LinkCase{"https://example.com/\ta", false},
        LinkCase{"https://example.com/\u00a0", false}, LinkCase{"https://example.com/\n", false},
        LinkCase{"javascript:alert(1)", false}, LinkCase{"file:///etc/passwd", false},
        LinkCase{"tidewren://c/ws1/conv2", false}, LinkCase{"no-colon-at-all", false}));

class Opening : public ::testing::Test {
 protected:
  ShellHarness h;
};

TEST_F(Opening, AnAllowedAddressGoesToTheOpener) {
  ScopedEnv no_open{"LARKSPIN_NO_OPEN", nullptr};
  h.read_settings_now();
  EXPECT_EQ(open_external_url(h.app, "https://example.com/").failure(), std::nullopt);
  EXPECT_EQ(h.app.open.opened, Lines{"https://example.com/"});
}

TEST_F(Opening, TheOpenersFailureIsReported) {
  ScopedEnv no_open{"LARKSPIN_NO_OPEN", nullptr};
  h.read_settings_now();
  h.app.open.fail_with = "no handler";
  EXPECT_EQ(open_external_url(h.app, "https://example.com/").failure(), "open: no handler");
}

TEST_F(Opening, WithNoOpenSetEvenEmptyTheAddressIsOnlyLogged) {
  ScopedEnv no_open{"LARKSPIN_NO_OPEN", ""};
  h.read_settings_now();
  StderrCapture err;
  EXPECT_EQ(open_external_url(h.app, "https://example.com/").failure(), std::nullopt);
  EXPECT_EQ(err.lines(), Lines{"[larkspin] external link allowed (LARKSPIN_NO_OPEN: not opened)"});
  EXPECT_TRUE(h.app.open.opened.empty());
}

TEST_F(Opening, ARefusedAddressIsLoggedWithoutItself) {
  StderrCapture err;
  EXPECT_EQ(open_external_url(h.app, "http://example.com/secret").failure(), "not_allowed");
  EXPECT_EQ(err.lines(), Lines{"[larkspin] external link refused"});
  EXPECT_TRUE(h.app.open.opened.empty());
}

// The chat server may be plain http on loopback (the harness's is http://127.0.0.1:4100); its own pages
// open like secure addresses, and no other plain http address does.
TEST_F(Opening, PagesOfTheConfiguredServerOpenAndOtherPlainAddressesDoNot) {
  ScopedEnv no_open{"LARKSPIN_NO_OPEN", nullptr};
  h.read_settings_now();
  const LinkCase cases[] = {
      {"http://127.0.0.1:4100/billing/checkout?session=cs_1", true},
      {"http://127.0.0.1:4100", true},
      {"http://127.0.0.1:4100?x=1", true},
      {"http://127.0.0.1:4100#top", true},
      {"http://127.0.0.1:41000/billing", false},
      {"http://127.0.0.1:4100@evil.example/", false},
      {"http://127.0.0.1:4100.evil.example/", false},
      {"HTTP://127.0.0.1:4100/billing", false},
      {"http://127.0.0.1:4101/billing", false},
      {"http://localhost:4100/billing", false},
      {"http://127.0.0.1:4100/a b", false},
      {"http://127.0.0.1:4100/" + std::string(2026, 'a'), true},
      {"http://127.0.0.1:4100/" + std::string(2027, 'a'), false},
      {"ws://127.0.0.1:4100/events", false},
  };
  for (const LinkCase& c : cases) {
    h.app.open.opened.clear();
    StderrCapture err;
    std::optional<std::string> failure = open_external_url(h.app, c.url).failure();
    EXPECT_EQ(failure, c.allowed ? std::nullopt : std::optional<std::string>("not_allowed")) << c.url;
    EXPECT_EQ(h.app.open.opened, c.allowed ? Lines{c.url} : Lines{}) << c.url;
    EXPECT_EQ(err.lines(), c.allowed ? Lines{} : Lines{"[larkspin] external link refused"}) << c.url;
  }
}

TEST(OpeningWithoutServer, NoPlainAddressOpensWhenTheServerAddressWasRefused) {
  platform::fake::FakePlatform app;
  auto shell = std::make_shared<Shell>(core::parse_server_address(std::string_view("http://example.com")), "",
                                       std::chrono::steady_clock::now(), nullptr);
  app.manage(shell);
  ASSERT_FALSE(shell->server.ok());
  EXPECT_EQ(open_external_url(app, "http://example.com/billing").failure(), "not_allowed");
  EXPECT_TRUE(app.open.opened.empty());
}

TEST_F(Opening, InAppNavigationIsAllowedQuietly) {
  StderrCapture err;
  EXPECT_TRUE(on_navigation(h.app, "larkspin://localhost/index.html"));
  EXPECT_TRUE(on_navigation(h.app, "about:blank"));
  EXPECT_TRUE(err.lines().empty());
}

TEST_F(Opening, AnOutsideNavigationIsDeniedAndOfferedToTheSystem) {
  ScopedEnv no_open{"LARKSPIN_NO_OPEN", nullptr};
  h.read_settings_now();
  StderrCapture err;
  EXPECT_FALSE(on_navigation(h.app, "https://example.com/docs"));
  EXPECT_EQ(err.lines(), Lines{"[larkspin] navigation blocked"});
  EXPECT_EQ(h.app.open.opened, Lines{"https://example.com/docs"});
}

TEST_F(Opening, NewWindowsAreAlwaysRefused) {
  ScopedEnv no_open{"LARKSPIN_NO_OPEN", nullptr};
  h.read_settings_now();
  StderrCapture err;
  EXPECT_FALSE(on_new_window(h.app, "larkspin://localhost/index.html"));
  EXPECT_FALSE(on_new_window(h.app, "javascript:void(0)"));
  // Even an in-app address is only offered to the system, which refuses it.
  EXPECT_EQ(err.lines(), (Lines{"[larkspin] new window blocked", "[larkspin] external link refused",
                                "[larkspin] new window blocked", "[larkspin] external link refused"}));
}

TEST_F(Opening, APageLoadThatStartsMakesThePageNotReady) {
  h.shell->links.with([](core::LinkHolder& l) { l.ready = true; });
  on_page_load(h.app, platform::PageLoadEvent::Finished);
  EXPECT_TRUE(h.shell->links.with([](core::LinkHolder& l) { return l.ready; }));
  on_page_load(h.app, platform::PageLoadEvent::Started);
  EXPECT_FALSE(h.shell->links.with([](core::LinkHolder& l) { return l.ready; }));
}

constexpr std::string_view PREFIX = "http://127.0.0.1:4100";

TEST(FrameAddresses, AreThoseOnTheServersOriginOnly) {
  struct Case {
    std::string_view origin, url;
    bool frame;
  } cases[] = {
      {PREFIX, "http://127.0.0.1:4100/files/1/view", true},
      {PREFIX, "http://127.0.0.1:4100", true},
      {PREFIX, "http://127.0.0.1:4100?x", true},
      {PREFIX, "http://127.0.0.1:41000/files/1", false},
      {PREFIX, "http://127.0.0.1:4100.evil.example/", false},
      {PREFIX, "https://example.com/", false},
      {PREFIX, "http://127.0.0.1:4100/a b", false},
      {"", "http://127.0.0.1:4100/files/1", false},
      {PREFIX, "larkspin://localhost/index.html", false},
      {PREFIX, "blob:larkspin://localhost/0b9e-11", true},
      {"", "blob:larkspin://localhost/0b9e-11", true},
      {PREFIX, "blob:https://evil.example/0b9e-11", false},
      {PREFIX, "blob:http://127.0.0.1:4100/0b9e-11", false},
  };
  for (const Case& c : cases) EXPECT_EQ(is_frame_address(c.origin, c.url), c.frame) << c.url;
}

struct DownloadCase {
  const char* url;
  std::string_view prefix;
  bool allowed;
};

class DownloadOrigins : public ::testing::TestWithParam<DownloadCase> {};

TEST_P(DownloadOrigins, OnlyOwnBlobsAndTheServerOriginPass) {
  ShellHarness h;
  auto& window = h.make_main_window();
  testing::TempDir downloads;
  h.app.downloads = downloads.path();
  StderrCapture err;
  platform::DownloadRequest request{GetParam().url, "report.pdf"};
  bool allowed = on_download(h.app, GetParam().prefix, platform::DownloadEventKind::Requested, request);
  EXPECT_EQ(allowed, GetParam().allowed) << GetParam().url;
  if (allowed) {
    EXPECT_EQ(request.destination, (downloads.path() / "report.pdf").string());
    EXPECT_TRUE(err.lines().empty());
    EXPECT_TRUE(window.messages.empty());
  } else {
    EXPECT_EQ(err.lines(), Lines{"[larkspin] download refused"});
    // The user is told in the window, not only in the log.
    ASSERT_EQ(window.messages.size(), 1u);
    EXPECT_EQ(window.messages[0].text, "The download was refused. Nothing was saved.");
    EXPECT_EQ(window.messages[0].dismiss_label, "Close");
    EXPECT_TRUE(window.messages[0].action_label.empty());
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, DownloadOrigins,
                         ::testing::Values(DownloadCase{"blob:larkspin://localhost/8a2f-11", PREFIX, true},
                                           DownloadCase{"blob:https://evil.example/8a2f-11", PREFIX, false},
                                           DownloadCase{"BLOB:larkspin://localhost/8a2f-11", PREFIX, false},
                                           DownloadCase{"http://127.0.0.1:4100/files/1", PREFIX, true},
                                           DownloadCase{"http://127.0.0.1:4100/files/1", "", false},
                                           DownloadCase{"http://127.0.0.1:4100", PREFIX, false},
                                           DownloadCase{"http://127.0.0.1:41000/files/1", PREFIX, false},
                                           DownloadCase{"HTTP://127.0.0.1:4100/files/1", PREFIX, false},
                                           DownloadCase{"https://other.example/files/1", PREFIX, false},
                                           DownloadCase{"http://127.0.0.1:4100/files/a b", PREFIX, false},
                                           DownloadCase{"", PREFIX, false}));

TEST(DownloadNames, AreCleanedShortenedAndKeptOffDeviceNames) {
  std::string stem200(196, 'a');
  std::string long_ext = "." + std::string(19, 'e');
  struct Case {
    std::string proposed;
    std::string expected;
  } cases[] = {
      {"report.pdf", "report.pdf"},
      {" . .. . ", "download"},
      {"", "download"},
      {"dir\\sub/na:me.txt", "name.txt"},
      {"a<b>c:d\"e|f?g*h.txt", "abcdefgh.txt"},
      {"zero\u200bwidth\u202e.txt", "zerowidth.txt"},
      {"tab\tname.txt", "tabname.txt"},
      {"con.txt", "_con.txt"},
      {"LpT3", "_LpT3"},
      {"com10.txt", "com10.txt"},
      {"COM0", "COM0"},
      {stem200 + ".pdf", std::string(116, 'a') + ".pdf"},
      {std::string(180, 'b') + long_ext, std::string(120, 'b')},
      {std::string(118, 'c') + "  .x" + std::string(10, 'd'),
       std::string(108, 'c') + ".x" + std::string(10, 'd')},
      {std::string(113, 'c') + " ..." + std::string(20, 'd') + ".txt", std::string(113, 'c') + ".txt"},
  };
  for (const Case& c : cases) EXPECT_EQ(clean_download_name(c.proposed), c.expected) << c.proposed;
}

TEST(DownloadNames, TakeTheFirstFreeNumberedForm) {
  testing::TempDir dir;
  auto touch = [&](const char* name) { std::ofstream(dir.path() / name) << "x"; };
  EXPECT_EQ(unique_download_name(dir.path(), "a.txt"), "a.txt");
  touch("a.txt");
  touch("a (1).txt");
  EXPECT_EQ(unique_download_name(dir.path(), "a.txt"), "a (2).txt");
  touch(".hidden");
  EXPECT_EQ(unique_download_name(dir.path(), ".hidden"), ".hidden (1)");
  touch("b");
  for (int n = 1; n <= 999; ++n) touch(("b (" + std::to_string(n) + ")").c_str());
  EXPECT_EQ(unique_download_name(dir.path(), "b"), std::nullopt);
}

TEST(DownloadNames, AllNamesTakenOrNoFolderRefuse) {
  ShellHarness h;
  auto& window = h.make_main_window();
  ASSERT_FALSE(language_set(h.app, *h.shell, "ar").failure());
  StderrCapture err;
  platform::DownloadRequest request{"blob:larkspin://localhost/1", "b"};
  EXPECT_FALSE(on_download(h.app, PREFIX, platform::DownloadEventKind::Requested, request));
  testing::TempDir dir;
  h.app.downloads = dir.path();
  std::ofstream(dir.path() / "b") << "x";
  for (int n = 1; n <= 999; ++n) std::ofstream(dir.path() / ("b (" + std::to_string(n) + ")")) << "x";
  EXPECT_FALSE(on_download(h.app, PREFIX, platform::DownloadEventKind::Requested, request));
  EXPECT_TRUE(on_download(h.app, PREFIX, platform::DownloadEventKind::Finished, request));
  EXPECT_EQ(err.lines(),
            (Lines{"[larkspin] download refused: no downloads folder", "[larkspin] download refused"}));
  // Each refusal is told in the window, in the chosen language.
  ASSERT_EQ(window.messages.size(), 2u);
  for (const platform::WindowMessage& message : window.messages) {
    EXPECT_EQ(message.text, "رُفض التنزيل. لم يُحفظ أي شيء.");
    EXPECT_EQ(message.dismiss_label, "إغلاق");
  }
}

}  // namespace
}  // namespace larkspin::desktop
