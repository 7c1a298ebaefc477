// The default restart, for real: a probe program installed in an application directory restarts itself.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "update_support.hpp"

namespace larkspin::desktop::update {
namespace {

namespace fs = std::filesystem;

// Forks a child that execs a private copy of the probe, waits for it, and compares the report with
// the arguments that were passed. The report is read right after the one waitpid, so the restarted
// run must have finished by the time the child is reaped.
TEST(Restart, ReExecutesTheInstalledExecutableWithTheSameArguments) {
  testing::TempDir dir;
  std::string probe = dir / "app/probe";
  fs::create_directories(dir / "app");
  fs::copy_file(LARKSPIN_RESTART_PROBE, probe);
  fs::permissions(probe, fs::perms::owner_all);
  std::string report = dir / "report.txt";

  pid_t pid = ::fork();
  if (pid == 0) {
    ::unsetenv("LARKSPIN_PROBE_RESTARTED");
    ::execl(probe.c_str(), "probe-name", report.c_str(), "second arg", "--third",
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The probe's real path comes first, then argv[0], which differs from it, so neither can pass
  // for the other.
  EXPECT_EQ(testing::read_text(report), probe + "\nprobe-name\n" + report + "\nsecond arg\n--third\n");
}

}  // namespace
}  // namespace larkspin::desktop::update
