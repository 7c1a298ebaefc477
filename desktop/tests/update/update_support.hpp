// Helpers of the updater's tests: temporary directories, archives made in memory, signed releases and a
// loopback HTTPS server with a certificate authority made for the test.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "update/tools/signing.hpp"

namespace larkspin::desktop::update::testing {

std::span<const std::uint8_t> bytes_of(std::string_view text);
std::string read_text(const std::string& path);
void write_text(const std::string& path, std::string_view text, int mode = 0644);

// A fresh directory under the system's temporary directory, removed with everything in it.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return m_path; }
  std::string operator/(std::string_view name) const { return m_path + "/" + std::string(name); }

 private:
  std::string m_path;
};

// The names under a directory, recursively, relative to it and sorted ("a", "a/b", ...).
std::vector<std::string> list_tree(const std::string& dir);

struct ArchiveEntry {
  enum class Type { File, Dir, Symlink, Hardlink, Fifo, CharDevice };
  Type type = Type::File;
  std::string path;
  std::string data;  // file contents, or the link target
  int mode = 0644;

  static ArchiveEntry file(std::string path, std::string data, int mode = 0644) {
    return {Type::File, std::move(path), std::move(data), mode};
  }
  static ArchiveEntry dir(std::string path) { return {Type::Dir, std::move(path), {}, 0755}; }
  static ArchiveEntry symlink(std::string path, std::string target) {
    return {Type::Symlink, std::move(path), std::move(target), 0777};
  }
  static ArchiveEntry hardlink(std::string path, std::string target) {
    return {Type::Hardlink, std::move(path), std::move(target), 0644};
  }
};

// A gzip-compressed tar archive (pax format) of the entries, written as they are given.
std::vector<std::uint8_t> make_archive(const std::vector<ArchiveEntry>& entries);

// The base64 text of the signature file that signs `data` for `version` (or with a comment naming none).
std::string sign_release(const signing::SecretKey& key, std::span<const std::uint8_t> data,
                         std::optional<std::string_view> version,
                         signing::Algorithm algorithm = signing::Algorithm::Prehashed);

// A loopback HTTPS server (Node) serving the files of root(); "/slow/..." answers only after 10 s,
// "/trickle/..." sends a byte every 100 ms and never ends, "/none" answers 204. Every request is recorded.
// The certificate authority that signed its certificate is ca_file().
class TestServer {
 public:
  TestServer();
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  bool running() const { return m_port != 0; }
  int port() const { return m_port; }
  std::string origin() const { return "https://127.0.0.1:" + std::to_string(m_port); }
  const std::string& root() const { return m_root; }
  std::string ca_file() const { return m_dir / "ca.pem"; }
  void put(const std::string& path, std::string_view contents);

  struct Request {
    std::string path;
    std::string accept;
  };
  std::vector<Request> requests() const;

 private:
  TempDir m_dir;
  std::string m_root;
  pid_t m_pid = -1;
  int m_port = 0;
};

// A loopback port on which nothing listens.
int closed_port();

// The processor name the updater puts into its endpoint on the machines we build for ("x86_64",
// "aarch64"; empty elsewhere).
std::string machine();

// Unsets the proxy variables of the environment, so that requests to 127.0.0.1 are not taken elsewhere.
void clear_proxy_environment();

}  // namespace larkspin::desktop::update::testing
