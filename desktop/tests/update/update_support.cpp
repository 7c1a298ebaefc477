/*
 * Gives the updater's tests real inputs to work on: files on disk, archives and signatures made in
 * memory, and a child process serving HTTPS. TempDir owns the disk space, and TestServer keeps its
 * keys, served files and request log inside one, so stopping the child and removing the directory
 * cleans up after it. The server's constructor runs openssl three times, starts Node and reads the
 * port from the child's standard output. A failure on that path leaves the port at 0, so tests
 * check running() before they use the server.
 */
#include "update_support.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <sstream>
#include <stdexcept>

namespace larkspin::desktop::update::testing {

namespace fs = std::filesystem;

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

std::string read_text(const std::string& path) {
  // A file that cannot be opened reads as an empty string, not an error. requests() relies on this
  // while no log has been written.
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write_text(const std::string& path, std::string_view text, int mode) {
  fs::create_directories(fs::path(path).parent_path());
  // The stream is a temporary, so the file is flushed and closed by the end of this statement. The
  // mode is set afterwards because the umask limits the mode of a new file, and an existing file
  // would keep its old one.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  ::chmod(path.c_str(), static_cast<mode_t>(mode));
}

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/larkspin-update-XXXXXX";
  // mkdtemp replaces the six X characters in place, so pattern holds the real name afterwards.
  if (!::mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  // Resolves symbolic links in the base directory, so paths built from this one match paths the
  // tested code has resolved.
  m_path = fs::canonical(pattern).string();
}

TempDir::~TempDir() {
  // The error_code overload reports a failed removal without throwing, which a destructor must not
  // do.
  std::error_code ignored;
  fs::remove_all(m_path, ignored);
}

std::vector<std::string> list_tree(const std::string& dir) {
  std::vector<std::string> names;
  std::error_code ec;
  // A directory that is missing or cannot be read ends the loop through ec and gives an empty
  // list. Symbolic links are listed but not followed.
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Works on the text of the path only, so a link appears under its own name and not under its
    // target's.
    names.push_back(it->path().lexically_relative(dir).string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

// The write callback of libarchive: user is the vector that make_archive passed to
// archive_write_open. Returning the full size says that the block was consumed; a smaller count
// would make libarchive offer the rest again.
la_ssize_t append_bytes(archive*, void* user, const void* data, size_t size) {
  auto* out = static_cast<std::vector<std::uint8_t>*>(user);
  const auto* bytes = static_cast<const std::uint8_t*>(data);
  out->insert(out->end(), bytes, bytes + size);
  return static_cast<la_ssize_t>(size);
}

// Runs a program without a shell; its output goes to /dev/null. Its exit status.
int run(const std::vector<std::string>& argv) {
  pid_t pid = ::fork();
  if (pid == 0) {
    int null = ::open("/dev/null", O_RDWR);
    ::dup2(null, 0);
    ::dup2(null, 1);
    ::dup2(null, 2);
    // execv wants a null-terminated array of mutable pointers. They point into argv, which
    // outlives the call, and since execv does not search PATH the first element must be a path.
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  int status = 0;
  ::waitpid(pid, &status, 0);
  // 127 means that the program could not be started, and -1 that a signal ended it, so a
  // comparison with 0 covers both.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::vector<std::uint8_t> make_archive(const std::vector<ArchiveEntry>& entries) {
  std::vector<std::uint8_t> out;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_set_bytes_in_last_block(writer, 1);  // no padding after the compressed stream
  archive_write_open(writer, &out, nullptr, append_bytes, nullptr);
  for (const ArchiveEntry& item : entries) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, item.path.c_str());
    archive_entry_set_perm(entry, static_cast<mode_t>(item.mode));
    archive_entry_set_mtime(entry, 1700000000, 0);
    switch (item.type) {
      case ArchiveEntry::Type::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        // The tar header comes before the contents and states their length, so the size must be
        // set before the header is written.
        archive_entry_set_size(entry, static_cast<la_int64_t>(item.data.size()));
        break;
      case ArchiveEntry::Type::Dir:
        archive_entry_set_filetype(entry, AE_IFDIR);
        break;
      case ArchiveEntry::Type::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, item.data.c_str());
        break;
      case ArchiveEntry::Type::Hardlink:
        // A hard link has no file type of its own: it is a regular file entry with a link target,
        // and it carries no contents.
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, item.data.c_str());
        break;
      case ArchiveEntry::Type::Fifo:
        archive_entry_set_filetype(entry, AE_IFIFO);
        break;
      case ArchiveEntry::Type::CharDevice:
        archive_entry_set_filetype(entry, AE_IFCHR);
        archive_entry_set_rdev(entry, makedev(1, 3));
        break;
    }
    archive_write_header(writer, entry);
    // For links, data is the target and already stands in the header, so only regular files get a
    // body.
    if (item.type == ArchiveEntry::Type::File && !item.data.empty()) {
      archive_write_data(writer, item.data.data(), item.data.size());
    }
    archive_entry_free(entry);
  }
  // Closing pushes the remaining compressed bytes and the gzip trailer through append_bytes, so
  // out is complete only after this.
  archive_write_close(writer);
  archive_write_free(writer);
  return out;
}

std::string sign_release(const signing::SecretKey& key, std::span<const std::uint8_t> data,
                         std::optional<std::string_view> version, signing::Algorithm algorithm) {
  std::string comment = version ? signing::release_comment("tidewren.tar.gz", *version, 1700000000)
                                : std::string("timestamp:1700000000\tfile:tidewren.tar.gz");
  return signing::base64_of(signing::sign(key, data, comment, algorithm));
}

// --- TestServer ----------------------------------------------------------------------------------------

TestServer::TestServer() : m_root(m_dir / "root") {
  fs::create_directories(m_root);
  const std::string openssl = LARKSPIN_OPENSSL;
  write_text(m_dir / "server.ext",
             "subjectAltName=IP:127.0.0.1\nbasicConstraints=CA:FALSE\nextendedKeyUsage=serverAuth\n");
  // The steps depend on each other: the self-signed authority, then the server's key and request,
  // then the certificate signed with the authority's key. && stops at the first that fails.
  bool made =
      run({openssl,
           "req",
           "-x509",
           "-newkey",
           "ec",
           "-pkeyopt",
           "ec_paramgen_curve:prime256v1",
           "-nodes",
           "-keyout",
           m_dir / "ca.key",
           "-out",
           m_dir / "ca.pem",
           "-days",
           "2",
           "-subj",
           "/CN=Larkspin Test CA",
           "-addext",
           "basicConstraints=critical,CA:TRUE",
           "-addext",
           "keyUsage=critical,keyCertSign,cRLSign"}) == 0 &&
      run({openssl, "req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout",
           m_dir / "server.key", "-out", m_dir / "server.csr", "-subj", "/CN=127.0.0.1"}) == 0 &&
      run({openssl, "x509", "-req", "-in", m_dir / "server.csr", "-CA", m_dir / "ca.pem", "-CAkey",
           m_dir / "ca.key", "-CAcreateserial", "-out", m_dir / "server.pem", "-days", "2", "-extfile",
           m_dir / "server.ext"}) == 0;
  if (!made) return;

  int out[2];
  // Close-on-exec keeps both pipe ends out of the Node process. The copy that dup2 puts on
  // descriptor 1 does not inherit the flag, so standard output survives the exec.
  if (::pipe2(out, O_CLOEXEC) != 0) return;
  m_pid = ::fork();
  if (m_pid == 0) {
    ::dup2(out[1], 1);
    std::string cert = m_dir / "server.pem", key = m_dir / "server.key", log = m_dir / "requests.jsonl";
    const char* node = LARKSPIN_NODE;
    ::execl(node, node, LARKSPIN_TEST_SERVER, cert.c_str(), key.c_str(), m_root.c_str(), log.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(out[1]);
  std::string line;
  pollfd waiting{out[0], POLLIN, 0};
  // The port may arrive in pieces, such as "431" and then "17\n", so reading goes on to the
  // newline. The 15 s limit applies to each wait. The parent has closed its write end, so a child
  // that dies early gives end of file instead of a full wait.
  while (line.find('\n') == std::string::npos && ::poll(&waiting, 1, 15000) > 0) {
    char buffer[64];
    ssize_t got = ::read(out[0], buffer, sizeof buffer);
    if (got <= 0) break;
    line.append(buffer, static_cast<std::size_t>(got));
  }
  ::close(out[0]);
  // atoi stops at the newline, so "43117\n" gives 43117; an empty line gives 0, which running()
  // reports as not running.
  m_port = std::atoi(line.c_str());
}

TestServer::~TestServer() {
  // Without this check a pid of -1 would make kill signal every process the user may signal.
  // Waiting for the child lets it finish before m_dir, destroyed after this body, removes its
  // files.
  if (m_pid > 0) {
    ::kill(m_pid, SIGTERM);
    ::waitpid(m_pid, nullptr, 0);
  }
}

void TestServer::put(const std::string& path, std::string_view contents) {
  // The path is appended as it stands and so must begin with a slash: "/a/b.json" lands in
  // root/a/b.json, with the directory a created on the way.
  write_text(m_root + path, contents);
}

std::vector<TestServer::Request> TestServer::requests() const {
  std::vector<Request> out;
  std::istringstream lines(read_text(m_dir / "requests.jsonl"));
  for (std::string line; std::getline(lines, line);) {
    auto json = nlohmann::json::parse(line);
    // A missing or null "accept" becomes an empty string; operator[] on this non-const object adds
    // a null for a missing key instead of failing.
    out.push_back(
        {json.value("path", ""), json["accept"].is_string() ? json["accept"].get<std::string>() : ""});
  }
  return out;
}

int closed_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  // The zeroed port asks the kernel to pick a free one at bind; getsockname then tells which. The
  // socket never listens, and the number is returned after it is closed.
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

std::string machine() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#else
  return "";
#endif
}

void clear_proxy_environment() {
  for (const char* name :
       {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy", "ALL_PROXY"}) {
    ::unsetenv(name);
  }
}

}  // namespace larkspin::desktop::update::testing
