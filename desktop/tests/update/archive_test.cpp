/*
 * Checks that unpacking an update archive gives the expected tree, and that an archive with an
 * unacceptable entry is refused with a fixed reason. Archives are built in memory from lists of
 * entries, handed to extract_archive with an existing target directory, and judged by the returned
 * failure text and by what is on disk afterwards. An empty failure means success. Entries written
 * before a refused one may stay behind, so the refusal table gives each case a directory of its
 * own and checks that nothing landed beside the target.
 */
#include "update/archive.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "update_support.hpp"

namespace larkspin::desktop::update {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::list_tree;
using testing::make_archive;
using testing::TempDir;

// The target lies two levels below the temporary directory, so a path that climbs out by one or
// two levels still ends inside what TempDir removes. `root` is built from `temp` and must stay
// declared after it.
class ArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directories(root); }
  TempDir temp;
  std::string root = temp / "stage/root";
};

TEST_F(ArchiveTest, ExtractsFilesDirectoriesAndLinks) {
  // The entries cover spellings that must work: "./" stands for the target itself and adds no
  // name, "./tidewren" lands as "tidewren", and "share/doc" is created although no entry declares
  // it. The link "lib/tool" contains ".." but resolves to "tidewren" inside the tree, so it is
  // kept.
  auto archive = make_archive({
      ArchiveEntry::dir("./"),
      ArchiveEntry::file("./tidewren", "#!/bin/sh\n", 04755),
      ArchiveEntry::dir("lib"),
      ArchiveEntry::file("lib/libx.so.1", "library", 0644),
      ArchiveEntry::symlink("lib/libx.so", "libx.so.1"),
      ArchiveEntry::symlink("lib/tool", "../tidewren"),
      ArchiveEntry::file("share/doc/readme.txt", "hello", 0600),
      ArchiveEntry::hardlink("share/doc/again.txt", "share/doc/readme.txt"),
  });
  ASSERT_EQ(extract_archive(archive, root).failure(), std::nullopt);
  EXPECT_EQ(list_tree(root),
            (std::vector<std::string>{"lib", "lib/libx.so", "lib/libx.so.1", "lib/tool", "share", "share/doc",
                                      "share/doc/again.txt", "share/doc/readme.txt", "tidewren"}));
  EXPECT_EQ(testing::read_text(root + "/lib/libx.so"), "library");
  EXPECT_EQ(fs::read_symlink(root + "/lib/tool"), "../tidewren");
  EXPECT_EQ(testing::read_text(root + "/share/doc/again.txt"), "hello");
  struct stat info {};
  ASSERT_EQ(::stat((root + "/tidewren").c_str(), &info), 0);
  // The entry asks for 04755 and 0755 must remain. Masking with 07777 instead of 0777 keeps the
  // set-id and sticky bits visible to the comparison.
  EXPECT_EQ(info.st_mode & 07777, 0755u) << "set-user-id is dropped";
  ASSERT_EQ(::stat((root + "/share/doc/readme.txt").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0600u);
}

TEST_F(ArchiveTest, RefusalTable) {
  struct Case {
    const char* name;
    std::vector<ArchiveEntry> entries;
    std::string reason;
  };
  // Entry names with ".." are refused without resolving them: "a/../b.txt" would end inside the
  // tree and still fails. Link targets are resolved, and through earlier links: "here/.." looks
  // like the root, but "here" points to ".", so following it ends one level above. A hard link
  // needs a regular file that was already extracted. "a" and "./a" count as the same name.
  const std::vector<Case> cases = {
      {"absolute path",
       {ArchiveEntry::file(temp / "outside.txt", "x")},
       "the archive holds an absolute path"},
      {"parent path", {ArchiveEntry::file("../outside.txt", "x")}, "the archive holds a path with \"..\""},
      {"deep parent path",
       {ArchiveEntry::file("a/b/../../../outside.txt", "x")},
       "the archive holds a path with \"..\""},
      {"parent inside the tree",
       {ArchiveEntry::file("a/../b.txt", "x")},
       "the archive holds a path with \"..\""},
      {"absolute symlink",
       {ArchiveEntry::symlink("passwd", "/etc/passwd")},
       "the archive holds a symbolic link that leads outside it"},
      {"symlink climbing out",
       {ArchiveEntry::symlink("lib/up", "../../outside.txt")},
       "the archive holds a symbolic link that leads outside it"},
      {"symlink to the parent",
       {ArchiveEntry::symlink("up", "..")},
       "the archive holds a symbolic link that leads outside it"},
      {"symlink through a link then up",
       {ArchiveEntry::symlink("here", "."), ArchiveEntry::symlink("escape", "here/..")},
       "the archive holds a symbolic link that leads outside it"},
      {"empty symlink",
       {ArchiveEntry::symlink("nothing", "")},
       "the archive holds a symbolic link that leads outside it"},
      {"write through a symlink",
       {ArchiveEntry::dir("real"), ArchiveEntry::symlink("alias", "real"),
        ArchiveEntry::file("alias/x", "x")},
       "an archive entry cannot be written"},
      {"fifo",
       {ArchiveEntry{ArchiveEntry::Type::Fifo, "pipe", {}, 0644}},
       "the archive holds a device, fifo or socket"},
      {"device",
       {ArchiveEntry{ArchiveEntry::Type::CharDevice, "null", {}, 0644}},
       "the archive holds a device, fifo or socket"},
      {"hard link outside",
       {ArchiveEntry::hardlink("passwd", "/etc/passwd")},
       "the archive holds a hard link to something outside it"},
      {"hard link up",
       {ArchiveEntry::hardlink("x", "../outside.txt")},
       "the archive holds a hard link to something outside it"},
      {"hard link to a later file",
       {ArchiveEntry::hardlink("x", "y"), ArchiveEntry::file("y", "y")},
       "the archive holds a hard link to something outside it"},
      {"hard link to a directory",
       {ArchiveEntry::dir("d"), ArchiveEntry::hardlink("x", "d")},
       "the archive holds a hard link to something outside it"},
      {"empty name", {ArchiveEntry::file("", "x")}, "the archive holds an entry without a name"},
      {"name twice",
       {ArchiveEntry::file("a", "1"), ArchiveEntry::file("./a", "2")},
       "the archive holds a name twice"},
      {"file replaced by a link",
       {ArchiveEntry::file("a", "1"), ArchiveEntry::symlink("a", "b")},
       "the archive holds a name twice"},
  };
  for (const Case& c : cases) {
    TempDir fresh;
    std::string target = fresh / "root";
    fs::create_directories(target);
    auto reason = extract_archive(make_archive(c.entries), target).failure();
    ASSERT_TRUE(reason.has_value()) << c.name;
    EXPECT_EQ(*reason, c.reason) << c.name;
    // The fresh directory should hold "root" plus whatever is in it, hence the one extra name. A
    // file written beside the target would make the left side larger.
    EXPECT_EQ(list_tree(fresh.path()).size(), list_tree(target).size() + 1) << c.name << ": wrote outside";
  }
  // The absolute path of the first case points into the fixture's directory, which the count in
  // the loop does not look at.
  EXPECT_FALSE(fs::exists(temp / "outside.txt"));
}

TEST_F(ArchiveTest, RefusesWhatIsNotAnArchive) {
  const std::string refused = "the archive is damaged or not a gzip-compressed tar archive";
  EXPECT_EQ(extract_archive(testing::bytes_of("definitely not gzip"), root).failure(), refused);
  EXPECT_EQ(extract_archive({}, root).failure(), refused);
  // Incompressible contents, so that the cut falls inside the file's data.
  std::string noise;
  // A fixed seed gives the same bytes on every run. The product wraps at 32 bits, and the top byte
  // is used because the low bits of such a generator repeat after short cycles.
  std::uint32_t state = 12345;
  for (int i = 0; i < 100000; ++i) {
    state = state * 1103515245u + 12345u;
    noise += static_cast<char>(state >> 24);
  }
  auto good = make_archive({ArchiveEntry::file("a", noise)});
  // Half of a well-formed archive: the gzip header is intact and the data ends early, unlike the
  // two inputs above.
  good.resize(good.size() / 2);
  auto truncated = extract_archive(good, root).failure();
  ASSERT_TRUE(truncated.has_value());
  // Compared by prefix, because the message may go on with details of where reading stopped.
  EXPECT_TRUE(truncated->starts_with("the archive is damaged")) << *truncated;
  // A well-formed archive without entries is a failure too, with its own text.
  EXPECT_EQ(extract_archive(make_archive({}), root).failure(), std::string("the archive is empty"));
}

}  // namespace
}  // namespace larkspin::desktop::update
