/*
 * Replaces an installed application directory with the contents of a release archive. The archive
 * is unpacked into a staging directory beside the application, checked for the executable and
 * given the old directory's mode; only then is it renamed into place, so a refused archive leaves
 * the application as it was. Renames go through one function, which the Config may supply, and the
 * error number it returns decides between one atomic exchange and a move in two steps with a way
 * back.
 */
#include "update/install.hpp"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "update/archive.hpp"

namespace larkspin::desktop::update::detail {

namespace {

namespace fs = std::filesystem;

Error install_error(std::string message) { return make_error(ErrorKind::Install, std::move(message)); }

// Returns 0 or the error number itself, so clean-up calls made afterwards cannot overwrite the
// reason. With exchange both paths must exist, and they trade places.
int system_rename(const std::string& from, const std::string& to, bool exchange) {
  int result = exchange ? ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE)
                        : ::rename(from.c_str(), to.c_str());
  return result == 0 ? 0 : errno;
}

// A failure is ignored: a staging or old directory that stays behind is tried again by
// remove_leftovers at a later install.
void remove_tree(const std::string& path) {
  std::error_code ignored;
  fs::remove_all(path, ignored);
}

// Directories that other programs share: replacing one of them wholesale would take those programs
// with it, so an application found there is left to the system's package manager.
bool is_shared_directory(const std::string& dir) {
  // Compared as whole paths, so "/opt" is refused but a directory below it is not. The caller
  // passes a path already resolved by realpath.
  static constexpr std::string_view shared[] = {
      "/",
      "/bin",
      "/sbin",
      "/lib",
      "/lib64",
      "/usr",
      "/usr/bin",
      "/usr/sbin",
      "/usr/lib",
      "/usr/lib64",
      "/usr/libexec",
      "/usr/local",
      "/usr/local/bin",
      "/usr/local/sbin",
      "/usr/local/lib",
      "/opt",
      "/home",
      "/root",
      "/tmp",
      "/var",
      "/etc",
      "/usr/games",
  };
  for (std::string_view entry : shared) {
    if (dir == entry) return true;
  }
  if (const char* home = std::getenv("HOME"); home && *home) {
    std::error_code ec;
    // Resolved as well, because dir has its links resolved and a home directory reached through a
    // link would not match otherwise.
    fs::path home_path = fs::weakly_canonical(home, ec);
    if (!ec && (dir == home_path.string() || dir == (home_path / ".local/bin").string() ||
                dir == (home_path / "bin").string())) {
      return true;
    }
  }
  return false;
}

std::string make_temp_dir(const std::string& parent, const std::string& name, const char* purpose) {
  std::string path = parent + "/." + name + "." + purpose + "-XXXXXX";
  // mkdtemp fills in the six X in place and creates the directory with mode 0700. An empty result
  // means failure, and the callers then read errno.
  if (!::mkdtemp(path.data())) return std::string();
  return path;
}

// Staging and old directories that an install cut short (a crash, a power cut) left beside the application.
void remove_leftovers(const std::string& parent, const std::string& name) {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(parent, ec)) {
    std::string file = entry.path().filename().string();
    for (const char* purpose : {"update", "old"}) {
      std::string prefix = "." + name + "." + purpose + "-";
      // Six is the length of the suffix from mkdtemp: for the name "app", ".app.old-" has 9
      // characters, so only names of 15 match. Links are excluded separately because is_directory
      // follows them.
      if (file.size() == prefix.size() + 6 && file.starts_with(prefix) && entry.is_directory(ec) &&
          !entry.is_symlink(ec)) {
        remove_tree(entry.path().string());
      }
    }
  }
}

}  // namespace

core::Result<Done, Error> replace_application(const Config& config, std::span<const std::uint8_t> archive) {
  // Resolving links first means that the real directory is renamed, not a link to it, and that
  // staging lands beside the real one. realpath allocates the result, which is freed below.
  char* resolved = ::realpath(config.app_dir.c_str(), nullptr);
  if (!resolved)
    return core::fail(
        install_error("The application directory cannot be found: " + std::string(std::strerror(errno))));
  std::string app_dir = resolved;
  std::free(resolved);
  if (is_shared_directory(app_dir)) {
    return core::fail(install_error(
        "The application lives in a directory shared with other programs; update it with the system's "
        "package manager"));
  }
  struct stat app_stat {};
  if (::stat(app_dir.c_str(), &app_stat) != 0 || !S_ISDIR(app_stat.st_mode)) {
    return core::fail(install_error("The application directory cannot be read"));
  }
  fs::path app_path(app_dir);
  std::string parent = app_path.parent_path().string();
  std::string name = app_path.filename().string();
  RenameFunction rename = config.rename ? config.rename : RenameFunction(system_rename);
  remove_leftovers(parent, name);

  // Made in the application's parent directory because rename cannot move a directory to another
  // file system.
  std::string staging = make_temp_dir(parent, name, "update");
  if (staging.empty()) {
    return core::fail(install_error("No staging directory can be made beside the application: " +
                                    std::string(std::strerror(errno))));
  }
  if (core::Status extracted = extract_archive(archive, staging); !extracted) {
    remove_tree(staging);
    return core::fail(
        make_error(ErrorKind::Archive, "The release archive was refused: " + extracted.error()));
  }
  struct stat exe_stat {};
  std::string new_executable = staging + "/" + config.executable_name;
  // lstat does not follow links, so a symbolic link under this name is refused even if it leads to
  // a program. At least one execute bit must be set.
  if (::lstat(new_executable.c_str(), &exe_stat) != 0 || !S_ISREG(exe_stat.st_mode) ||
      (exe_stat.st_mode & 0111) == 0) {
    remove_tree(staging);
    return core::fail(make_error(ErrorKind::Archive, "The release archive holds no executable named \"" +
                                                         config.executable_name + "\" at its top level"));
  }
  ::chmod(staging.c_str(), app_stat.st_mode & 07777);

  // Preferred: one atomic exchange, so the application directory is never missing.
  int failed = rename(staging, app_dir, true);
  if (failed == 0) {
    remove_tree(staging);  // now the old application
    return Done{};
  }
  // These three codes are taken to mean that an exchange is not supported, and lead to the
  // two-step move. Other errors end the install here.
  if (failed != EINVAL && failed != ENOSYS && failed != ENOTSUP) {
    remove_tree(staging);
    return core::fail(
        install_error("The application could not be replaced: " + std::string(std::strerror(failed))));
  }

  // The file system cannot exchange: move the old directory aside, then the new one in, and put the old
  // one back when the second step fails.
  std::string old = make_temp_dir(parent, name, "old");
  if (old.empty()) {
    // Saved first, since remove_tree may change errno.
    int error = errno;
    remove_tree(staging);
    return core::fail(
        install_error("The application could not be replaced: " + std::string(std::strerror(error))));
  }
  // rename may replace an empty directory, so the one just made reserves the name. From here until
  // the next rename succeeds, no application directory exists.
  if (int error = rename(app_dir, old, false); error != 0) {
    remove_tree(staging);
    ::rmdir(old.c_str());
    return core::fail(
        install_error("The application could not be replaced: " + std::string(std::strerror(error))));
  }
  if (int error = rename(staging, app_dir, false); error != 0) {
    // While the application directory is missing, a later call fails at realpath and returns
    // before remove_leftovers could delete the copy kept here.
    if (int restore = rename(old, app_dir, false); restore != 0) {
      // Keep both directories: the old application stays where it was moved, for a person to restore.
      return core::fail(install_error("The application could not be replaced, nor put back: " +
                                      std::string(std::strerror(restore))));
    }
    remove_tree(staging);
    return core::fail(
        install_error("The application could not be replaced: " + std::string(std::strerror(error))));
  }
  remove_tree(old);
  return Done{};
}

}  // namespace larkspin::desktop::update::detail
