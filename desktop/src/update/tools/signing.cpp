/*
 * Produces the files that the parsers in minisign.cpp and manifest.cpp read, so byte layouts, line
 * order and member names have to stay in step with them. A SecretKey comes from generate_key or
 * parse_secret_key_file and then feeds public_key_file, secret_key_file and sign. release_comment
 * builds the text passed to sign as the trusted comment, and manifest_json wraps the finished
 * signature file in base64 for the release manifest.
 */
#include "update/tools/signing.hpp"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <vector>

namespace larkspin::desktop::update::signing {

namespace {

std::span<const std::uint8_t> bytes_of(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// "Ed", no key derivation, "B2" checksum, unused salt and limits, key id, secret key, checksum.
constexpr std::size_t SECRET_BLOB_SIZE = 2 + 2 + 2 + 32 + 8 + 8 + 8 + 64 + 32;

// Hashes the algorithm, key id and secret key, 74 bytes in all, into the 32 bytes that `out` must
// have room for. The scratch copy holds the secret and is wiped afterwards.
void checksum(const SecretKey& key, std::uint8_t* out) {
  std::uint8_t checked[2 + 8 + 64];
  std::memcpy(checked, "Ed", 2);
  std::memcpy(checked + 2, key.key_id.data(), 8);
  std::memcpy(checked + 10, key.secret.data(), 64);
  crypto_generichash(out, 32, checked, sizeof checked, nullptr, 0);
  sodium_memzero(checked, sizeof checked);
}

}  // namespace

std::string base64_of(std::string_view text) { return base64_encode(bytes_of(text)); }

SecretKey generate_key() {
  if (sodium_init() < 0) return SecretKey{};
  SecretKey key;
  crypto_sign_keypair(key.public_key.data(), key.secret.data());
  // The id is random, not derived from the key pair, so it must be stored along with the key.
  randombytes_buf(key.key_id.data(), key.key_id.size());
  return key;
}

std::string public_key_file(const SecretKey& key) {
  std::uint8_t blob[2 + 8 + 32];
  std::memcpy(blob, "Ed", 2);
  std::memcpy(blob + 2, key.key_id.data(), 8);
  std::memcpy(blob + 10, key.public_key.data(), 32);
  return "untrusted comment: minisign public key " + key_id_text(key.key_id) + "\n" + base64_encode(blob) +
         "\n";
}

std::string public_key_base64(const SecretKey& key) { return base64_of(public_key_file(key)); }

std::string secret_key_file(const SecretKey& key) {
  // Zero-filled, so the fields skipped below (key derivation, salt, limits) read as unused. The
  // key id lands at 54, the secret key at 62 and the checksum at 126, which ends the blob at 158.
  std::uint8_t blob[SECRET_BLOB_SIZE] = {};
  std::uint8_t* at = blob;
  std::memcpy(at, "Ed", 2);
  at += 4;  // "Ed", then the key-derivation algorithm: none
  std::memcpy(at, "B2", 2);
  at += 2 + 32 + 8 + 8;
  std::memcpy(at, key.key_id.data(), 8);
  at += 8;
  std::memcpy(at, key.secret.data(), 64);
  at += 64;
  checksum(key, at);
  std::string text =
      "untrusted comment: minisign secret key " + key_id_text(key.key_id) + "\n" + base64_encode(blob) + "\n";
  // The returned text still holds the secret in base64, so wiping that is up to the caller.
  sodium_memzero(blob, sizeof blob);
  return text;
}

core::Result<SecretKey, std::string> parse_secret_key_file(std::string_view text) {
  std::size_t newline = text.find('\n');
  if (newline == std::string_view::npos || !text.starts_with("untrusted comment:")) {
    return core::fail(std::string("not a minisign secret-key file"));
  }
  std::string_view line = text.substr(newline + 1);
  // Anything after the second line is ignored; a missing final newline is accepted.
  if (std::size_t end = line.find('\n'); end != std::string_view::npos) line = line.substr(0, end);
  std::optional<std::string> blob = base64_decode(line);
  if (!blob || blob->size() != SECRET_BLOB_SIZE)
    return core::fail(std::string("the secret key line is malformed"));
  const char* data = blob->data();
  if (std::memcmp(data, "Ed", 2) != 0 || std::memcmp(data + 4, "B2", 2) != 0) {
    return core::fail(std::string("not an Ed25519 secret key with a BLAKE2b checksum"));
  }
  // Non-zero bytes here name a key-derivation algorithm, in which case the key bytes further on
  // are not usable as they stand.
  if (data[2] != 0 || data[3] != 0) {
    return core::fail(std::string("the secret key is encrypted; only unencrypted keys are read"));
  }
  SecretKey key;
  std::size_t at = 2 + 2 + 2 + 32 + 8 + 8;
  std::memcpy(key.key_id.data(), data + at, 8);
  std::memcpy(key.secret.data(), data + at + 8, 64);
  // A key written without a password by the standard minisign tool carries an all-zero checksum, which
  // that tool never checks; such a key is read as it does. Any other checksum has to match.
  const char* stored = data + at + 8 + 64;
  bool unchecked = std::all_of(stored, stored + 32, [](char byte) { return byte == 0; });
  std::uint8_t expected[32];
  checksum(key, expected);
  bool intact = unchecked || std::memcmp(expected, stored, 32) == 0;
  // Has to follow the comparison, because `stored` points into this blob.
  sodium_memzero(blob->data(), blob->size());
  if (!intact) return core::fail(std::string("the secret key's checksum does not match"));
  // The file has no separate public-key field, so the public key is taken from the secret one.
  crypto_sign_ed25519_sk_to_pk(key.public_key.data(), key.secret.data());
  return key;
}

std::string sign(const SecretKey& key, std::span<const std::uint8_t> file, std::string_view trusted_comment,
                 Algorithm algorithm) {
  std::uint8_t blob[2 + 8 + 64];
  std::memcpy(blob, algorithm == Algorithm::Prehashed ? "ED" : "Ed", 2);
  std::memcpy(blob + 2, key.key_id.data(), 8);
  if (algorithm == Algorithm::Prehashed) {
    // Must be the same 64-byte unkeyed hash that verify_file computes.
    std::uint8_t hash[64];
    crypto_generichash(hash, sizeof hash, file.data(), file.size(), nullptr, 0);
    crypto_sign_detached(blob + 10, nullptr, hash, sizeof hash, key.secret.data());
  } else {
    crypto_sign_detached(blob + 10, nullptr, file.data(), file.size(), key.secret.data());
  }
  // Starts at offset 10, so the global signature covers the 64 signature bytes and the comment but
  // not the algorithm or key id.
  std::vector<std::uint8_t> global_input(blob + 10, blob + 10 + 64);
  std::span<const std::uint8_t> comment = bytes_of(trusted_comment);
  global_input.insert(global_input.end(), comment.begin(), comment.end());
  std::uint8_t global[64];
  crypto_sign_detached(global, nullptr, global_input.data(), global_input.size(), key.secret.data());
  // The trusted comment has to be a single line: a newline inside it would add a fifth line, and
  // parse_signature accepts exactly four.
  return "untrusted comment: signature from larkspin secret key\n" + base64_encode(blob) +
         "\ntrusted comment: " + std::string(trusted_comment) + "\n" + base64_encode(global) + "\n";
}

std::string release_comment(std::string_view file_name, std::string_view version, long long timestamp) {
  // Tabs separate the fields, so neither the name nor the version may contain one. signed_version
  // passes over the first two fields and returns the text after "version:".
  return "timestamp:" + std::to_string(timestamp) + "\tfile:" + std::string(file_name) +
         "\tversion:" + std::string(version);
}

std::string manifest_json(std::string_view version, std::string_view url, std::string_view signature_file,
                          std::string_view notes, std::string_view pub_date) {
  // ordered_json keeps the insertion order, so the members appear in the file as listed here.
  nlohmann::ordered_json manifest;
  manifest["version"] = version;
  manifest["notes"] = notes;
  manifest["pub_date"] = pub_date;
  manifest["url"] = url;
  manifest["signature"] = base64_of(signature_file);
  return manifest.dump(2) + "\n";
}

}  // namespace larkspin::desktop::update::signing
