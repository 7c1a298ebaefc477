// The downloads folder on a desktop with and without its user-directories file.
#include "platform/downloads_folder.hpp"

#include <gtest/gtest.h>

#include <fstream>

#include "support.hpp"

namespace larkspin::platform {
namespace {

namespace fs = std::filesystem;

TEST(DownloadsFolder, WithoutANamedFolderItIsDownloadsInHomeMadeWhenMissing) {
  desktop::testing::TempDir home;
  fs::path expected = home.path() / "Downloads";
  // An empty name counts as no name. The folder is removed before each pass, so both passes show
  // it being made.
  for (const char* named : {static_cast<const char*>(nullptr), ""}) {
    fs::remove_all(expected);
    EXPECT_EQ(downloads_folder(named, home.path().c_str()), expected);
    EXPECT_TRUE(fs::is_directory(expected));
  }
  // An existing folder is used as it is.
  std::ofstream(expected / "kept.txt") << "x";
  EXPECT_EQ(downloads_folder(nullptr, home.path().c_str()), expected);
  EXPECT_TRUE(fs::exists(expected / "kept.txt"));
}

TEST(DownloadsFolder, TheDesktopsOwnFolderWinsAndIsMadeWhenMissing) {
  desktop::testing::TempDir home;
  // The accented name also checks that a path beyond ASCII comes back unchanged.
  fs::path named = home.path() / "Téléchargements";
  EXPECT_EQ(downloads_folder(named.c_str(), home.path().c_str()), named);
  EXPECT_TRUE(fs::is_directory(named));
  // The fallback folder must not appear as a side effect when a name is given.
  EXPECT_FALSE(fs::exists(home.path() / "Downloads"));
}

TEST(DownloadsFolder, NothingWithoutAHomeOrWhenTheFolderCannotBeMade) {
  EXPECT_EQ(downloads_folder(nullptr, nullptr), std::nullopt);
  // Empty strings count as unset, for the home as well.
  EXPECT_EQ(downloads_folder("", ""), std::nullopt);
  desktop::testing::TempDir home;
  // A regular file occupies the name, so no directory can be made there, and the answer is nothing
  // rather than a path that is not a folder.
  std::ofstream(home.path() / "Downloads") << "a file where the folder would go";
  EXPECT_EQ(downloads_folder(nullptr, home.path().c_str()), std::nullopt);
}

}  // namespace
}  // namespace larkspin::platform
