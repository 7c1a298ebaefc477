// Making minisign keys and signatures, and release manifests: for the signing tool and the tests. Not
// part of the application.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "larkspin/core/result.hpp"
#include "update/minisign.hpp"

namespace larkspin::desktop::update::signing {

struct SecretKey {
  KeyId key_id{};
  std::array<std::uint8_t, 64> secret{};  // libsodium's Ed25519 secret key (seed and public key)
  std::array<std::uint8_t, 32> public_key{};
};

enum class Algorithm {
  Prehashed,  // "ED": signs the BLAKE2b-512 hash of the file
  Legacy,     // "Ed": signs the file itself
};

SecretKey generate_key();

// The minisign public-key file, and its base64 text (the form the updater is configured with).
std::string public_key_file(const SecretKey& key);
std::string public_key_base64(const SecretKey& key);

// The minisign secret-key file, unencrypted, and its reader (unencrypted files only). The reader takes a
// key whose checksum is all zero bytes unchecked, as the standard minisign tool writes and reads keys made
// without a password; a non-zero checksum must match the key.
std::string secret_key_file(const SecretKey& key);
core::Result<SecretKey, std::string> parse_secret_key_file(std::string_view text);

// The minisign signature file of `file` with the given trusted comment.
std::string sign(const SecretKey& key, std::span<const std::uint8_t> file, std::string_view trusted_comment,
                 Algorithm algorithm = Algorithm::Prehashed);

// The trusted comment of a release: "timestamp:<seconds>\tfile:<name>\tversion:<version>".
std::string release_comment(std::string_view file_name, std::string_view version, long long timestamp);

// A manifest (JSON text); the signature is the signature file's text, written base64-encoded.
std::string manifest_json(std::string_view version, std::string_view url, std::string_view signature_file,
                          std::string_view notes, std::string_view pub_date);

std::string base64_of(std::string_view text);

}  // namespace larkspin::desktop::update::signing
