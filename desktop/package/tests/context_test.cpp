/*
 * These tests check the package data built into the application. One test reads a fresh context
 * from build_context and fetches the index page through its assets, and another edits one context
 * to show that a later one is unaffected. The last runs parse_semantic_version over accepted and
 * rejected texts.
 */
#include "larkspin/package/context.hpp"

#include <gtest/gtest.h>

namespace larkspin::package {
namespace {

TEST(Context, BuildsConfigurationAssetsPackageInfoAndIcon) {
  ApplicationContext context = build_context();
  EXPECT_EQ(context.config.windows.at(0).label, "main");
  EXPECT_EQ(context.package_info.name, "Tidewren");
  EXPECT_EQ(context.package_info.version, (SemanticVersion{0, 1, 33, "", ""}));
  EXPECT_EQ(context.package_info.package_name, "tidewren-desktop");
  EXPECT_FALSE(context.package_info.description.empty());
  EXPECT_EQ(context.window_icon_rgba.size(), 4096u);
  EXPECT_EQ(context.assets.policy(), context.config.csp);
  AssetResponse page = context.assets.serve("larkspin://localhost/index.html");
  EXPECT_EQ(page.status, 200);
  EXPECT_EQ(page.content_type, "text/html");
}

TEST(Context, EachCallBuildsAFreshCopy) {
  ApplicationContext first = build_context();
  first.config.windows.clear();
  first.config.csp = "changed";
  ApplicationContext second = build_context();
  EXPECT_EQ(second.config.windows.size(), 1u);
  EXPECT_EQ(second.config.csp, app_config().csp);
}

TEST(SemanticVersionParse, AcceptsAndRejects) {
  EXPECT_EQ(parse_semantic_version("0.1.33"), (SemanticVersion{0, 1, 33, "", ""}));
  EXPECT_EQ(parse_semantic_version("1.2.3-beta.1+build.5"), (SemanticVersion{1, 2, 3, "beta.1", "build.5"}));
  // A lone zero is a valid pre-release identifier, whereas "1.2.3-01" below is refused for its
  // leading zero.
  EXPECT_EQ(parse_semantic_version("10.0.0-0"), (SemanticVersion{10, 0, 0, "0", ""}));
  // The last entry has twenty digits, more than a 64-bit integer can hold, so overflow must give
  // an empty result rather than a wrapped number.
  for (std::string_view bad :
       {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.02.3", "1.2.x", "1.2.3-", "1.2.3+", "1.2.3-01", "1.2.3-a..b",
        "v1.2.3", " 1.2.3", "1.2.3 ", "99999999999999999999.0.0"})
    EXPECT_FALSE(parse_semantic_version(bad).has_value()) << bad;
}

}  // namespace
}  // namespace larkspin::package
