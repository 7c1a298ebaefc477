// Signs releases for the updater.
//
//   larkspin_update_sign keygen SECRET_KEY_FILE
//       Makes a key pair. Writes the unencrypted secret key to SECRET_KEY_FILE (created, mode 0600; keep it
//       outside the repository) and prints the public key as the updater is configured with it (base64 of
//       the minisign public-key file).
//   larkspin_update_sign sign SECRET_KEY_FILE ARCHIVE VERSION [--legacy]
//       Writes ARCHIVE.minisig, whose trusted comment names VERSION ("version:VERSION"); --legacy signs the
//       archive itself instead of its BLAKE2b-512 hash.
//   larkspin_update_sign manifest VERSION URL SIGNATURE_FILE OUT_FILE [NOTES [PUB_DATE]]
//       Writes the release manifest that announces VERSION at URL with the signature of SIGNATURE_FILE.
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "update/tools/signing.hpp"
#include "update/version.hpp"

namespace {

using namespace larkspin::desktop::update;

// An empty file gives an empty string; nothing means that it could not be opened. Binary mode
// matters because the archive's exact bytes are signed.
std::optional<std::string> read_file(const char* path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

bool write_new_file(const std::string& path, const std::string& text, mode_t mode, bool exclusive) {
  // Exclusive creation fails if the path exists, which keeps keygen from overwriting an earlier
  // key. Otherwise an old file is emptied and keeps its permissions, as `mode` applies just to
  // newly created files.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC);
  int fd = ::open(path.c_str(), flags, mode);
  if (fd < 0) return false;
  // A short write counts as a failure.
  bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  // close stands first so that the descriptor is released even when the write failed.
  return ::close(fd) == 0 && written;
}

std::string now_rfc3339() {
  std::time_t now = std::time(nullptr);
  std::tm utc{};
  gmtime_r(&now, &utc);
  char text[32];
  // Gives 20 characters, such as "2024-05-01T10:00:00Z", a form that parse_manifest accepts.
  std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
  return text;
}

int usage() {
  std::fprintf(
      stderr,
      "usage: larkspin_update_sign keygen SECRET_KEY_FILE\n"
      "       larkspin_update_sign sign SECRET_KEY_FILE ARCHIVE VERSION [--legacy]\n"
      "       larkspin_update_sign manifest VERSION URL SIGNATURE_FILE OUT_FILE [NOTES [PUB_DATE]]\n");
  // Status 2 marks wrong usage; commands that fail return 1.
  return 2;
}

int keygen(const char* secret_path) {
  signing::SecretKey key = signing::generate_key();
  std::string secret = signing::secret_key_file(key);
  bool written = write_new_file(secret_path, secret, 0600, true);
  // Both copies are wiped before the result is looked at, so the error path is covered too.
  // Printing the public key later needs only the key id and the public half.
  sodium_memzero(secret.data(), secret.size());
  sodium_memzero(key.secret.data(), key.secret.size());
  if (!written) {
    std::perror("larkspin_update_sign: cannot create the secret key file");
    return 1;
  }
  std::printf("%s\n", signing::public_key_base64(key).c_str());
  return 0;
}

int sign(const char* secret_path, const char* archive_path, const char* version, bool legacy) {
  // Checked before the secret key is read, so a mistyped version never gets signed.
  if (!parse_version(version)) {
    std::fprintf(stderr, "larkspin_update_sign: %s is not a semantic version\n", version);
    return 1;
  }
  std::optional<std::string> secret = read_file(secret_path);
  if (!secret) {
    std::perror("larkspin_update_sign: cannot read the secret key file");
    return 1;
  }
  auto key = signing::parse_secret_key_file(*secret);
  // The parsed key has its own copy, so the file text can be wiped whether or not parsing
  // succeeded.
  sodium_memzero(secret->data(), secret->size());
  if (!key) {
    std::fprintf(stderr, "larkspin_update_sign: %s\n", key.error().c_str());
    return 1;
  }
  std::optional<std::string> archive = read_file(archive_path);
  if (!archive) {
    std::perror("larkspin_update_sign: cannot read the archive");
    return 1;
  }
  std::string name = archive_path;
  // The signed comment names the file without its directories: "out/app.tar.gz" becomes
  // "app.tar.gz".
  if (std::size_t slash = name.rfind('/'); slash != std::string::npos) name = name.substr(slash + 1);
  long long timestamp =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  std::string signature =
      signing::sign(key.value(), {reinterpret_cast<const std::uint8_t*>(archive->data()), archive->size()},
                    signing::release_comment(name, version, timestamp),
                    legacy ? signing::Algorithm::Legacy : signing::Algorithm::Prehashed);
  std::string out = std::string(archive_path) + ".minisig";
  // Not exclusive, so signing the same archive again replaces its earlier signature.
  if (!write_new_file(out, signature, 0644, false)) {
    std::perror("larkspin_update_sign: cannot write the signature file");
    return 1;
  }
  std::printf("%s\n", out.c_str());
  return 0;
}

int manifest(const char* version, const char* url, const char* signature_path, const char* out_path,
             const char* notes, const char* pub_date) {
  std::optional<std::string> signature = read_file(signature_path);
  if (!signature) {
    std::perror("larkspin_update_sign: cannot read the signature file");
    return 1;
  }
  // A missing date becomes the current time, while an empty argument stays empty, which
  // parse_manifest treats as no date.
  std::string date = pub_date ? pub_date : now_rfc3339();
  if (!write_new_file(out_path, signing::manifest_json(version, url, *signature, notes ? notes : "", date),
                      0644, false)) {
    std::perror("larkspin_update_sign: cannot write the manifest");
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (sodium_init() < 0) return 1;
  // Leaves out the program name, so args[i] is argv[i + 1]. The size tests below come first in
  // each condition and keep the indexing in range.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() == 2 && args[0] == "keygen") return keygen(argv[2]);
  if ((args.size() == 4 || (args.size() == 5 && args[4] == "--legacy")) && args[0] == "sign") {
    // Five arguments get this far only when the last one is "--legacy", so the count alone tells
    // the two forms apart.
    return sign(argv[2], argv[3], argv[4], args.size() == 5);
  }
  if (args.size() >= 5 && args.size() <= 7 && args[0] == "manifest") {
    // With six arguments the notes come from argv[6] and the date is null; with five both are
    // null.
    return manifest(argv[2], argv[3], argv[4], argv[5], args.size() > 5 ? argv[6] : nullptr,
                    args.size() > 6 ? argv[7] : nullptr);
  }
  return usage();
}
