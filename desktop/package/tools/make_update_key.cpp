// Makes a key pair for signing update archives, in minisign's file formats.
//
//   larkspin_make_update_key SECRET_KEY_FILE
//
// Writes the secret key (unencrypted) to SECRET_KEY_FILE, which must not exist yet and must lie outside the
// repository, and prints the base64 text of the public-key file: the value of LARKSPIN_UPDATE_PUBKEY.
#include <fcntl.h>
#include <sodium.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string base64(const unsigned char* data, std::size_t size) {
  std::string out(sodium_base64_ENCODED_LEN(size, sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), data, size, sodium_base64_VARIANT_ORIGINAL);
  out.resize(std::strlen(out.c_str()));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: larkspin_make_update_key SECRET_KEY_FILE\n");
    return 2;
  }
  if (sodium_init() < 0) return 1;

  unsigned char public_key[crypto_sign_PUBLICKEYBYTES];
  unsigned char secret_key[crypto_sign_SECRETKEYBYTES];
  crypto_sign_keypair(public_key, secret_key);
  unsigned char key_id[8];
  randombytes_buf(key_id, sizeof key_id);
  std::uint64_t id_value = 0;
  for (int i = 7; i >= 0; --i) id_value = (id_value << 8) | key_id[i];
  char id_text[17];
  std::snprintf(id_text, sizeof id_text, "%016llX", static_cast<unsigned long long>(id_value));

  // Public key: "Ed", the key id, the 32-byte Ed25519 key.
  unsigned char public_blob[2 + 8 + crypto_sign_PUBLICKEYBYTES];
  std::memcpy(public_blob, "Ed", 2);
  std::memcpy(public_blob + 2, key_id, 8);
  std::memcpy(public_blob + 10, public_key, sizeof public_key);
  std::string public_file = std::string("untrusted comment: minisign public key ") + id_text + "\n" +
                            base64(public_blob, sizeof public_blob) + "\n";

  // Secret key: "Ed", no key derivation, "B2" checksum, an unused salt and limits, then the key id, the
  // 64-byte secret key and the BLAKE2b-256 checksum of "Ed", the key id and the secret key.
  unsigned char secret_blob[2 + 2 + 2 + 32 + 8 + 8 + 8 + crypto_sign_SECRETKEYBYTES + 32] = {};
  unsigned char* at = secret_blob;
  std::memcpy(at, "Ed", 2);
  at += 2;
  at += 2;  // key derivation: none
  std::memcpy(at, "B2", 2);
  at += 2;
  at += 32 + 8 + 8;  // salt, ops limit, memory limit: unused without key derivation
  std::memcpy(at, key_id, 8);
  at += 8;
  std::memcpy(at, secret_key, sizeof secret_key);
  at += sizeof secret_key;
  unsigned char checked[2 + 8 + crypto_sign_SECRETKEYBYTES];
  std::memcpy(checked, "Ed", 2);
  std::memcpy(checked + 2, key_id, 8);
  std::memcpy(checked + 10, secret_key, sizeof secret_key);
  crypto_generichash(at, 32, checked, sizeof checked, nullptr, 0);
  std::string secret_file = "untrusted comment: minisign secret key " + std::string(id_text) + "\n" +
                            base64(secret_blob, sizeof secret_blob) + "\n";
  sodium_memzero(secret_key, sizeof secret_key);
  sodium_memzero(checked, sizeof checked);

  int fd = ::open(argv[1], O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) {
    std::perror("larkspin_make_update_key: cannot create the secret key file");
    return 1;
  }
  bool written =
      ::write(fd, secret_file.data(), secret_file.size()) == static_cast<ssize_t>(secret_file.size());
  sodium_memzero(secret_file.data(), secret_file.size());
  if (::close(fd) != 0 || !written) {
    std::perror("larkspin_make_update_key: cannot write the secret key file");
    return 1;
  }
  std::printf("%s\n",
              base64(reinterpret_cast<const unsigned char*>(public_file.data()), public_file.size()).c_str());
  return 0;
}
