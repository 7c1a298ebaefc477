// Minisign public keys and signatures, checked with libsodium (Ed25519).
//
// A signature file carries a signature of the file, made either over the file's BLAKE2b-512 hash (algorithm
// "ED", the default of current signers) or over the file itself (legacy algorithm "Ed"), and a global
// signature over that signature followed by the trusted comment, so the comment cannot be changed either.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "larkspin/core/result.hpp"

namespace larkspin::desktop::update {

using KeyId = std::array<std::uint8_t, 8>;

struct PublicKey {
  KeyId key_id{};
  std::array<std::uint8_t, 32> key{};
};

struct Signature {
  bool prehashed = true;  // "ED": over BLAKE2b-512 of the file; false: "Ed", over the file itself
  KeyId key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};
};

// The key from the base64 text of a minisign public-key file (its untrusted-comment line and its key line).
core::Result<PublicKey, std::string> parse_public_key(std::string_view base64_of_file);

// The signature from the base64 text of a minisign signature file.
core::Result<Signature, std::string> parse_signature(std::string_view base64_of_file);

// Checks that the signature was made by this key and that its trusted comment is the one that was signed.
// Nothing when both hold, else the reason.
core::Status verify_trusted_comment(const Signature& signature, const PublicKey& key);

// verify_trusted_comment, then the signature of the file's bytes. Nothing when all hold, else the reason.
core::Status verify_file(const Signature& signature, const PublicKey& key,
                         std::span<const std::uint8_t> file);

// The version a trusted comment names: its tab-separated field "version:X.Y.Z" (the rest of the field,
// as written). Nothing when no field names one.
std::optional<std::string> signed_version(std::string_view trusted_comment);

// Standard base64 (with padding) of bytes, and its inverse; the inverse skips ASCII white space and
// answers nothing for anything that is not base64.
// A key id as minisign shows it: the little-endian number in upper-case hexadecimal.
std::string key_id_text(const KeyId& id);

std::string base64_encode(std::span<const std::uint8_t> bytes);
std::optional<std::string> base64_decode(std::string_view text);

}  // namespace larkspin::desktop::update
