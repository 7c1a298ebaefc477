// The web view's policy: in-app navigation, new windows, and the one gate to the system's opener.
#include "policy/policy.hpp"

#include <gtest/gtest.h>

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
  EXPECT_EQ(open_external_url(h.app, "https://example.com/"), std::nullopt);
  EXPECT_EQ(h.app.open.opened, Lines{"https://example.com/"});
}

TEST_F(Opening, TheOpenersFailureIsReported) {
  ScopedEnv no_open{"LARKSPIN_NO_OPEN", nullptr};
  h.app.open.fail_with = "no handler";
  EXPECT_EQ(open_external_url(h.app, "https://example.com/"), "open: no handler");
}

TEST_F(Opening, WithNoOpenSetEvenEmptyTheAddressIsOnlyLogged) {
  ScopedEnv no_open{"LARKSPIN_NO_OPEN", ""};
  StderrCapture err;
  EXPECT_EQ(open_external_url(h.app, "https://example.com/"), std::nullopt);
  EXPECT_EQ(err.lines(), Lines{"[larkspin] external link allowed (LARKSPIN_NO_OPEN: not opened)"});
  EXPECT_TRUE(h.app.open.opened.empty());
}

TEST_F(Opening, ARefusedAddressIsLoggedWithoutItself) {
  StderrCapture err;
  EXPECT_EQ(open_external_url(h.app, "http://example.com/secret"), "not_allowed");
  EXPECT_EQ(err.lines(), Lines{"[larkspin] external link refused"});
  EXPECT_TRUE(h.app.open.opened.empty());
}

TEST_F(Opening, InAppNavigationIsAllowedQuietly) {
  StderrCapture err;
  EXPECT_TRUE(on_navigation(h.app, "larkspin://localhost/index.html"));
  EXPECT_TRUE(on_navigation(h.app, "about:blank"));
  EXPECT_TRUE(err.lines().empty());
}

TEST_F(Opening, AnOutsideNavigationIsDeniedAndOfferedToTheSystem) {
  ScopedEnv no_open{"LARKSPIN_NO_OPEN", nullptr};
  StderrCapture err;
  EXPECT_FALSE(on_navigation(h.app, "https://example.com/docs"));
  EXPECT_EQ(err.lines(), Lines{"[larkspin] navigation blocked"});
  EXPECT_EQ(h.app.open.opened, Lines{"https://example.com/docs"});
}

TEST_F(Opening, NewWindowsAreAlwaysRefused) {
  ScopedEnv no_open{"LARKSPIN_NO_OPEN", nullptr};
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

TEST_F(Opening, DownloadsAreRefusedForNow) {
  StderrCapture err;
  platform::DownloadRequest request{"http://127.0.0.1:4100/files/1", "/tmp/x"};
  EXPECT_FALSE(on_download(h.app, platform::DownloadEventKind::Requested, request));
  EXPECT_TRUE(on_download(h.app, platform::DownloadEventKind::Finished, request));
  EXPECT_EQ(err.lines(), Lines{"[larkspin] download refused"});
}

}  // namespace
}  // namespace larkspin::desktop
