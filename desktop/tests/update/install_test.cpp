// Installing a release over an application directory, and restarting into it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "update/updater.hpp"
#include "update_support.hpp"

namespace larkspin::desktop::update {
namespace {

namespace fs = std::filesystem;
using testing::ArchiveEntry;
using testing::list_tree;
using testing::read_text;
using testing::TempDir;

// One patch step above the 0.1.33 that builder() passes. The refusal test spells out "0.1.34" in
// an expected message, so a change here has to be made there too.
constexpr const char* NEW_VERSION = "0.1.34";

// GoogleTest builds a new fixture for each test, so the tests share no directory, key or archive.
class InstallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The old executable differs in content from the packed one, so reading it back tells which
    // application is in place.
    testing::write_text(app + "/tidewren", "old executable", 0755);
    // The archive has no such file, so its absence after an install shows that the directory was
    // replaced and not merged into.
    testing::write_text(app + "/old-only.txt", "old");
    ::chmod(app.c_str(), 0750);
    archive = testing::make_archive(
        {ArchiveEntry::file("tidewren", "new executable", 0755), ArchiveEntry::file("data/new.txt", "new")});
  }

  // Returned by value so that a test can add its own seams before building. The public key belongs
  // to the fixture's key, which is why signatures made by release_of() are accepted.
  UpdaterBuilder builder() {
    UpdaterBuilder b(UpdaterSettings{"0.1.33", {}, signing::public_key_base64(key), true, std::nullopt});
    b.app_dir_for_testing(app, "tidewren");
    return b;
  }

  // Signs signed_bytes, which need not be the bytes later given to install(); the refusal tests
  // rely on that gap. A signed_version of nullopt makes a signature that names no version. The
  // updater ends with this call, so the returned Release must work without it.
  Release release_of(UpdaterBuilder b, std::span<const std::uint8_t> signed_bytes,
                     std::optional<std::string_view> signed_version = NEW_VERSION,
                     std::string version = NEW_VERSION) {
    auto updater = b.build();
    // ASSERT_TRUE would not compile here, because it returns nothing from a function that has to
    // return a Release.
    EXPECT_TRUE(updater.ok());
    return updater.value().release(version, "https://127.0.0.1/unused.tar.gz",
                                   testing::sign_release(key, signed_bytes, signed_version));
  }

  // Lists the parent directory instead of the application itself, so a staging directory or a
  // set-aside copy left next to "app" fails the check as well.
  void expect_old_app_untouched() {
    EXPECT_EQ(list_tree(temp.path()), (std::vector<std::string>{"app", "app/old-only.txt", "app/tidewren"}))
        << "nothing left beside the application";
    EXPECT_EQ(read_text(app + "/tidewren"), "old executable");
  }

  // Must be declared before app, whose initializer reads it; members are initialized in
  // declaration order.
  TempDir temp;
  std::string app = temp / "app";
  signing::SecretKey key = signing::generate_key();
  std::vector<std::uint8_t> archive;
};

TEST_F(InstallTest, ReplacesTheApplicationDirectory) {
  // The second pass installs over the result of the first. Only the first pass therefore starts
  // with old-only.txt present.
  for (signing::Algorithm algorithm : {signing::Algorithm::Prehashed, signing::Algorithm::Legacy}) {
    SCOPED_TRACE(algorithm == signing::Algorithm::Prehashed ? "prehashed" : "legacy");
    // Puts the old content back, since otherwise the second pass would find "new executable" even
    // if its install had changed nothing.
    testing::write_text(app + "/tidewren", "old executable", 0755);
    auto updater = builder().build();
    ASSERT_TRUE(updater.ok());
    Release release = updater.value().release(NEW_VERSION, "https://127.0.0.1/a.tar.gz",
                                              testing::sign_release(key, archive, NEW_VERSION, algorithm));
    auto installed = release.install(archive);
    ASSERT_TRUE(installed.ok()) << installed.error().diagnostic;
    EXPECT_EQ(list_tree(temp.path()),
              (std::vector<std::string>{"app", "app/data", "app/data/new.txt", "app/tidewren"}));
    EXPECT_EQ(read_text(app + "/tidewren"), "new executable");
    struct stat info {};
    ASSERT_EQ(::stat(app.c_str(), &info), 0);
    // The mask drops the file type bits and keeps the permission, setuid, setgid and sticky bits.
    // SetUp() chose 0750 because a plainly created directory would commonly get 0755, so a match
    // means the mode was carried over to the new directory.
    EXPECT_EQ(info.st_mode & 07777, 0750u) << "the directory keeps its permissions";
  }
}

TEST_F(InstallTest, RemovesWhatAnInterruptedInstallLeftBehind) {
  // The two leftovers that must go end in six characters after the dash, while "keep" has four.
  // Cleaning up by the prefix alone would delete that directory too and fail the listing below.
  testing::write_text(temp / ".app.update-abc123/tidewren", "half unpacked");
  testing::write_text(temp / ".app.old-XYZ789/tidewren", "previous");
  testing::write_text(temp / ".app.update-keep/file", "not ours: other name form");
  testing::write_text(temp / "other/file", "unrelated");
  ASSERT_TRUE(release_of(builder(), archive).install(archive).ok());
  EXPECT_EQ(list_tree(temp.path()),
            (std::vector<std::string>{".app.update-keep", ".app.update-keep/file", "app", "app/data",
                                      "app/data/new.txt", "app/tidewren", "other", "other/file"}));
}

TEST_F(InstallTest, RestartRunsTheInstalledExecutableWithTheSameArguments) {
  std::string executable;
  std::vector<std::string> args;
  UpdaterBuilder b = builder();
  // Stands in for replacing the process, which would end the test run. The lambda writes to locals
  // by reference, so they have to outlive the restart() call. Its returned error comes back from
  // restart(), which the "observed" message confirms.
  b.restart_for_testing([&](const std::string& exe, const std::vector<std::string>& a) {
    executable = exe;
    args = a;
    return Error{ErrorKind::Restart, "observed", "Restart(observed)"};
  });
  Release release = release_of(std::move(b), archive);
  ASSERT_TRUE(release.install(archive).ok());
  EXPECT_EQ(release.restart().message, "observed");
  // The path is the one inside the application directory, so after the exchange it leads to the
  // new file.
  EXPECT_EQ(executable, app + "/tidewren");
  EXPECT_EQ(read_text(executable), "new executable");

  // Linux gives the arguments of the running process here, each ended by a NUL byte. Two arguments
  // "a" and "-b" read as a, NUL, -, b, NUL.
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string cmdline((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string joined;
  // Adds the NUL as a char. The string literal "\0" would append nothing, because it is read as an
  // empty C string.
  for (const std::string& arg : args) joined += arg + '\0';
  EXPECT_EQ(joined, cmdline);
  // If the cmdline file could not be read, two empty strings would compare equal above; this rules
  // that out.
  ASSERT_FALSE(args.empty());
}

TEST_F(InstallTest, DefaultRestartReportsAnExecutableThatCannotRun) {
  // Without a seam the process image is replaced; an executable that is not one fails and returns.
  testing::write_text(app + "/tidewren", "not a program", 0644);
  auto updater = builder().build();
  ASSERT_TRUE(updater.ok());
  // Nothing is installed first, and the empty signature does not matter, because the signature is
  // judged in install() and not in release() or restart(). The file has mode 0644, and executing a
  // file without any execute bit fails with EACCES even for root, hence "Permission denied".
  Error failed = updater.value().release(NEW_VERSION, "https://127.0.0.1/a", "").restart();
  EXPECT_EQ(update::error_kind_name(failed.kind), "Restart");
  EXPECT_EQ(failed.message, "The application could not be restarted: Permission denied");
}

TEST_F(InstallTest, RefusesUnverifiedArchives) {
  std::vector<std::uint8_t> tampered = archive;
  // Flips a single bit in the middle byte, so the length stays the same and the content alone
  // differs.
  tampered[tampered.size() / 2] ^= 0x01;
  signing::SecretKey stranger = signing::generate_key();
  struct Case {
    const char* name;
    Release release;
    std::string message_contains;
  };
  auto updater = builder().build();
  ASSERT_TRUE(updater.ok());
  const Updater& u = updater.value();
  // The first case signs the intact archive, so its signature does not fit the tampered bytes. The
  // next three sign the tampered bytes themselves, which leaves the key, the version or the
  // missing version as the sole reason to refuse. For example, a signature for "0.1.35" fits the
  // bytes but not a release of 0.1.34.
  const std::vector<Case> cases = {
      {"tampered archive", release_of(builder(), archive), "the file does not match its signature"},
      {"signed by another key",
       u.release(NEW_VERSION, "https://h/a", testing::sign_release(stranger, tampered, NEW_VERSION)),
       "not with the trusted key"},
      {"signed for another version", release_of(builder(), tampered, "0.1.35"),
       "it was made for version \"0.1.35\", not for \"0.1.34\""},
      {"signature names no version", release_of(builder(), tampered, std::nullopt), "it names no version"},
      {"no signature", u.release(NEW_VERSION, "https://h/a", ""), "The release signature is unusable"},
  };
  for (const Case& c : cases) {
    auto installed = c.release.install(tampered);
    ASSERT_FALSE(installed.ok()) << c.name;
    EXPECT_EQ(update::error_kind_name(installed.error().kind), "Signature") << c.name;
    EXPECT_NE(installed.error().message.find(c.message_contains), std::string::npos)
        << c.name << ": " << installed.error().message;
    EXPECT_TRUE(installed.error().diagnostic.starts_with("Signature(")) << c.name;
    // Checked after each case, since a refusal must leave neither a changed application nor
    // unpacked files behind for the next one.
    expect_old_app_untouched();
  }
}

TEST_F(InstallTest, RefusedArchiveLeavesTheApplication) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> archive;
    std::string message;
  };
  // The first two archives also hold a proper executable, so the bad entry is what gets them
  // refused. A "tidewren" with mode 0644 gives the same message as a missing one.
  const std::vector<Case> cases = {
      {"path traversal",
       testing::make_archive({ArchiveEntry::file("tidewren", "x", 0755), ArchiveEntry::file("../evil", "x")}),
       "The release archive was refused: the archive holds a path with \"..\""},
      {"symlink out",
       testing::make_archive(
           {ArchiveEntry::file("tidewren", "x", 0755), ArchiveEntry::symlink("etc", "/etc")}),
       "The release archive was refused: the archive holds a symbolic link that leads outside it"},
      {"no executable", testing::make_archive({ArchiveEntry::file("readme", "x")}),
       "The release archive holds no executable named \"tidewren\" at its top level"},
      {"executable not executable", testing::make_archive({ArchiveEntry::file("tidewren", "x", 0644)}),
       "The release archive holds no executable named \"tidewren\" at its top level"},
      {"not an archive", std::vector<std::uint8_t>{'n', 'o', 'p', 'e'},
       "The release archive was refused: the archive is damaged or not a gzip-compressed tar archive"},
  };
  for (const Case& c : cases) {
    // Each archive is correctly signed, so the signature check passes and the refusal has to come
    // from the content.
    auto installed = release_of(builder(), c.archive).install(c.archive);
    ASSERT_FALSE(installed.ok()) << c.name;
    EXPECT_EQ(update::error_kind_name(installed.error().kind), "Archive") << c.name;
    EXPECT_EQ(installed.error().message, c.message) << c.name;
    expect_old_app_untouched();
    // Unpacking happens in a directory beside "app", from where "../evil" would land here.
    EXPECT_FALSE(fs::exists(temp / "evil"));
  }
}

TEST_F(InstallTest, FailedExchangeLeavesTheApplication) {
  UpdaterBuilder b = builder();
  // The seam returns 0 for success or an errno value, whose system text ends up in the message.
  b.rename_for_testing([](const std::string&, const std::string&, bool) { return EACCES; });
  auto installed = release_of(std::move(b), archive).install(archive);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(update::error_kind_name(installed.error().kind), "Install");
  EXPECT_EQ(installed.error().message, "The application could not be replaced: Permission denied");
  expect_old_app_untouched();
}

// A file system without an atomic exchange: the old directory is moved aside, the new one moved in.
int rename_without_exchange(const std::string& from, const std::string& to, bool exchange) {
  // EINVAL is what Linux reports when a file system does not support the exchange flag, and it
  // sends the installer to plain renames.
  if (exchange) return EINVAL;
  return ::rename(from.c_str(), to.c_str()) == 0 ? 0 : errno;
}

TEST_F(InstallTest, ReplacesWithoutAtomicExchange) {
  UpdaterBuilder b = builder();
  std::vector<bool> calls;
  b.rename_for_testing([&](const std::string& from, const std::string& to, bool exchange) {
    calls.push_back(exchange);
    return rename_without_exchange(from, to, exchange);
  });
  auto installed = release_of(std::move(b), archive).install(archive);
  ASSERT_TRUE(installed.ok()) << installed.error().diagnostic;
  // One refused exchange, then the old directory moved aside, then the new one moved in. Removing
  // the old directory afterwards takes no rename.
  EXPECT_EQ(calls, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(list_tree(temp.path()),
            (std::vector<std::string>{"app", "app/data", "app/data/new.txt", "app/tidewren"}));
}

TEST_F(InstallTest, FailedSecondRenamePutsTheOldApplicationBack) {
  UpdaterBuilder b = builder();
  int plain_renames = 0;
  b.rename_for_testing([&](const std::string& from, const std::string& to, bool exchange) {
    // Exchange attempts are not counted, because the && stops before the increment. The first
    // plain rename really moves the old directory aside, and the second fails with nothing at the
    // application's path.
    if (!exchange && ++plain_renames == 2) return EIO;  // moving the new directory in
    return rename_without_exchange(from, to, exchange);
  });
  auto installed = release_of(std::move(b), archive).install(archive);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(installed.error().message, "The application could not be replaced: Input/output error");
  // The third plain rename is the one that puts the old directory back.
  EXPECT_EQ(plain_renames, 3);
  expect_old_app_untouched();
}

TEST_F(InstallTest, FailedFirstRenameLeavesTheApplication) {
  UpdaterBuilder b = builder();
  b.rename_for_testing([](const std::string& from, const std::string& to, bool exchange) {
    // Fails before the old directory has moved, so there is nothing to restore and only the staged
    // files need clearing.
    if (!exchange) return EXDEV;
    return rename_without_exchange(from, to, exchange);
  });
  auto installed = release_of(std::move(b), archive).install(archive);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(update::error_kind_name(installed.error().kind), "Install");
  expect_old_app_untouched();
}

TEST_F(InstallTest, MissingApplicationDirectory) {
  UpdaterBuilder b = builder();
  // Overrides the directory set by builder(). The path is not created, so the lookup fails with
  // ENOENT although the archive and its signature are good.
  b.app_dir_for_testing(temp / "gone", "tidewren");
  auto installed = release_of(std::move(b), archive).install(archive);
  ASSERT_FALSE(installed.ok());
  EXPECT_EQ(update::error_kind_name(installed.error().kind), "Install");
  EXPECT_EQ(installed.error().message,
            "The application directory cannot be found: No such file or directory");
}

TEST_F(InstallTest, LeavesSharedSystemDirectoriesToThePackageManager) {
  for (const char* dir : {"/usr/bin", "/usr/local/bin", "/opt", "/"}) {
    // Not every system has all of these directories, and a missing one would fail with a different
    // message.
    if (!fs::is_directory(dir)) continue;
    UpdaterBuilder b = builder();
    b.app_dir_for_testing(dir, "tidewren");
    // Works as a guard as well as a check: it records a failure if called and returns EPERM
    // without touching the real system directory.
    b.rename_for_testing([](const std::string&, const std::string&, bool) {
      ADD_FAILURE() << "no rename may be tried";
      return EPERM;
    });
    auto installed = release_of(std::move(b), archive).install(archive);
    ASSERT_FALSE(installed.ok()) << dir;
    EXPECT_EQ(update::error_kind_name(installed.error().kind), "Install") << dir;
    EXPECT_NE(installed.error().message.find("package manager"), std::string::npos) << dir;
  }
}

}  // namespace
}  // namespace larkspin::desktop::update
