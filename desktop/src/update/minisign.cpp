/*
 * Reads minisign key and signature files and checks Ed25519 signatures with them. Both parsers
 * undo two layers of base64: the input is the whole file encoded as one text, and the lines inside
 * it are encoded again. Their results go to verify_file, which runs verify_trusted_comment before
 * it looks at the file's bytes. signed_version merely searches text, so its answer means something
 * only after the comment it is given has been verified.
 */
#include "update/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace larkspin::desktop::update {

namespace {

// The trusted prefix includes its trailing space because what follows it is the exact signed text.
// The rest of the untrusted line is dropped, so its prefix can be looser.
constexpr std::string_view UNTRUSTED_PREFIX = "untrusted comment:";
constexpr std::string_view TRUSTED_PREFIX = "trusted comment: ";

void ensure_sodium() {
  static std::once_flag once;
  // Concurrent first callers wait here until the initialization has finished.
  std::call_once(once, [] {
    // Only fails when the system has no source of randomness, which verification does not need.
    if (sodium_init() < 0) return;
  });
}

std::span<const std::uint8_t> as_bytes(std::string_view text) {
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// The lines of a small text file, without their line ends ("\n" or "\r\n").
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the caller's text, which must outlive them. Blank lines at the end are
  // dropped but inner ones are kept, so "a\n\nb\n\n" gives three lines and the parsers' line
  // counts stay strict.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

}  // namespace

std::string key_id_text(const KeyId& id) {
  // Minisign shows key ids as the little-endian number in upper-case hexadecimal.
  static const char digits[] = "0123456789ABCDEF";
  std::string out;
  // Starts at the last byte, the most significant one: an id of 01, six zero bytes and AB reads
  // "AB00000000000001".
  for (int i = 7; i >= 0; --i) {
    out += digits[id[i] >> 4];
    out += digits[id[i] & 0x0f];
  }
  return out;
}

std::string base64_encode(std::span<const std::uint8_t> bytes) {
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), bytes.data(), bytes.size(), sodium_base64_VARIANT_ORIGINAL);
  // The encoded length includes a terminating NUL, which is cut off here: 3 bytes reserve 5
  // characters and leave 4.
  out.resize(std::strlen(out.c_str()));
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  ensure_sodium();
  // Four characters give at most three bytes, and the extra 3 covers an incomplete last group: 56
  // characters reserve 45 bytes for at most 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  std::size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        " \t\r\n", &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  // Given an end pointer, sodium_base642bin reports success even when it stops at a foreign
  // character, so the whole text must be shown to be consumed.
  if (end != text.data() + text.size()) return std::nullopt;
  out.resize(length);
  return out;
}

core::Result<PublicKey, std::string> parse_public_key(std::string_view base64_of_file) {
  std::optional<std::string> file = base64_decode(base64_of_file);
  if (!file) return core::fail(std::string("the public key is not base64 text"));
  std::vector<std::string_view> lines = lines_of(*file);
  if (lines.size() != 2 || !lines[0].starts_with(UNTRUSTED_PREFIX)) {
    return core::fail(std::string("the public key is not a minisign public-key file"));
  }
  std::optional<std::string> blob = base64_decode(lines[1]);
  // Layout: 2 bytes of algorithm, 8 of key id, 32 of key, hence the offsets 2 and 10 below.
  if (!blob || blob->size() != 2 + 8 + 32) return core::fail(std::string("the public key line is malformed"));
  // Keys carry "Ed" whichever way files are signed; "ED" appears on signatures alone.
  if (blob->compare(0, 2, "Ed") != 0) return core::fail(std::string("the public key is not an Ed25519 key"));
  PublicKey key;
  std::memcpy(key.key_id.data(), blob->data() + 2, 8);
  std::memcpy(key.key.data(), blob->data() + 10, 32);
  return key;
}

core::Result<Signature, std::string> parse_signature(std::string_view base64_of_file) {
  std::optional<std::string> file = base64_decode(base64_of_file);
  if (!file) return core::fail(std::string("the signature is not base64 text"));
  std::vector<std::string_view> lines = lines_of(*file);
  // The four lines are the untrusted comment, the signature, the trusted comment and the global
  // signature.
  if (lines.size() != 4 || !lines[0].starts_with(UNTRUSTED_PREFIX) || !lines[2].starts_with(TRUSTED_PREFIX)) {
    return core::fail(std::string("the signature is not a minisign signature file"));
  }
  std::optional<std::string> blob = base64_decode(lines[1]);
  if (!blob || blob->size() != 2 + 8 + 64) return core::fail(std::string("the signature line is malformed"));
  Signature signature;
  if (blob->compare(0, 2, "ED") == 0) {
    signature.prehashed = true;
  } else if (blob->compare(0, 2, "Ed") == 0) {
    signature.prehashed = false;
  } else {
    return core::fail(std::string("the signature uses an unknown algorithm"));
  }
  std::memcpy(signature.key_id.data(), blob->data() + 2, 8);
  std::memcpy(signature.signature.data(), blob->data() + 10, 64);
  // Copied because the lines are views into the decoded file, which is gone after the return. The
  // bytes must stay as written, since the global signature covers them.
  signature.trusted_comment = std::string(lines[2].substr(TRUSTED_PREFIX.size()));
  std::optional<std::string> global = base64_decode(lines[3]);
  if (!global || global->size() != 64)
    return core::fail(std::string("the global signature line is malformed"));
  std::memcpy(signature.global_signature.data(), global->data(), 64);
  return signature;
}

core::Status verify_trusted_comment(const Signature& signature, const PublicKey& key) {
  ensure_sodium();
  // The id is just a label that neither signature covers. Comparing it first gives a clearer
  // message than a failed signature check would.
  if (signature.key_id != key.key_id) {
    return core::fail("the signature was made with key " + key_id_text(signature.key_id) +
                      ", not with the trusted key " + key_id_text(key.key_id));
  }
  // The signed message is the 64 signature bytes followed directly by the comment, in the order
  // signing::sign joins them; a 20-byte comment makes 84 bytes.
  std::vector<std::uint8_t> signed_part(signature.signature.begin(), signature.signature.end());
  std::span<const std::uint8_t> comment = as_bytes(signature.trusted_comment);
  signed_part.insert(signed_part.end(), comment.begin(), comment.end());
  if (crypto_sign_verify_detached(signature.global_signature.data(), signed_part.data(), signed_part.size(),
                                  key.key.data()) != 0) {
    return core::fail("the trusted comment does not match its signature");
  }
  return core::Done{};
}

core::Status verify_file(const Signature& signature, const PublicKey& key,
                         std::span<const std::uint8_t> file) {
  if (core::Status comment = verify_trusted_comment(signature, key); !comment) return comment;
  int verified = -1;
  if (signature.prehashed) {
    // The maximum output size is 64 bytes, which is BLAKE2b-512. The length is part of the hash
    // parameters, so the signer has to use the same one.
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, file.data(), file.size(), nullptr, 0);
    verified = crypto_sign_verify_detached(signature.signature.data(), hash, sizeof hash, key.key.data());
  } else {
    verified =
        crypto_sign_verify_detached(signature.signature.data(), file.data(), file.size(), key.key.data());
  }
  if (verified != 0) return core::fail("the file does not match its signature");
  return core::Done{};
}

std::optional<std::string> signed_version(std::string_view trusted_comment) {
  constexpr std::string_view field = "version:";
  while (true) {
    std::size_t end = trusted_comment.find('\t');
    std::string_view part = trusted_comment.substr(0, end);
    // Matches at the start of a field, so "file:version:2" does not count. The first match wins,
    // and a bare "version:" gives an empty string, not nothing.
    if (part.starts_with(field)) return std::string(part.substr(field.size()));
    if (end == std::string_view::npos) return std::nullopt;
    trusted_comment.remove_prefix(end + 1);
  }
}

}  // namespace larkspin::desktop::update
