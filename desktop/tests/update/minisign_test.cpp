/*
 * Signs small texts with freshly generated keys and checks that the parsing and verifying
 * functions accept them, then alters one thing at a time and expects a refusal. Data runs from the
 * signing helpers through key_of() and signature_of(), which use the real parsers, into
 * verify_file() and verify_trusted_comment(). Malformed keys and signature files go to the parsers
 * directly.
 */
#include "update/minisign.hpp"

#include <gtest/gtest.h>

#include <string>

#include "update/tools/signing.hpp"
#include "update_support.hpp"

namespace larkspin::desktop::update {
namespace {

using signing::Algorithm;
using testing::bytes_of;

// On a parse failure this records the error and returns an empty key, so the test goes on without
// reading the value of a failed result.
PublicKey key_of(const signing::SecretKey& secret) {
  auto key = parse_public_key(signing::public_key_base64(secret));
  EXPECT_TRUE(key.ok());
  return key.ok() ? key.value() : PublicKey{};
}

// parse_signature() takes the whole signature file wrapped in base64, so the plain text is encoded
// first.
Signature signature_of(const std::string& file_text) {
  auto signature = parse_signature(signing::base64_of(file_text));
  EXPECT_TRUE(signature.ok()) << (signature.ok() ? "" : signature.error());
  return signature.ok() ? signature.value() : Signature{};
}

// Replaces the trusted-comment line of a signature file, keeping its global signature.
std::string with_comment(const std::string& file_text, const std::string& comment) {
  // The leading newline keeps the search from matching inside "untrusted comment: " on the first
  // line. The searched text is 18 characters long, newline included, so start is the first
  // character of the comment itself.
  std::size_t start = file_text.find("\ntrusted comment: ") + 18;
  // Stops at the newline without passing it, so the line break and the global signature after it
  // are kept.
  std::size_t end = file_text.find('\n', start);
  return file_text.substr(0, start) + comment + file_text.substr(end);
}

// Both keys are new for each test. The comment uses a fixed timestamp, so its text does not change
// between runs.
class MinisignTest : public ::testing::Test {
 protected:
  signing::SecretKey secret = signing::generate_key();
  signing::SecretKey other = signing::generate_key();
  std::string file = "the release archive\n";
  std::string comment = signing::release_comment("tidewren.tar.gz", "0.1.34", 1700000000);
};

TEST_F(MinisignTest, VerifiesBothAlgorithms) {
  for (Algorithm algorithm : {Algorithm::Prehashed, Algorithm::Legacy}) {
    Signature signature = signature_of(signing::sign(secret, bytes_of(file), comment, algorithm));
    EXPECT_EQ(signature.prehashed, algorithm == Algorithm::Prehashed);
    EXPECT_EQ(signature.trusted_comment, comment);
    // failure() holds the reason for a refusal, so nullopt means that the check passed.
    EXPECT_EQ(verify_file(signature, key_of(secret), bytes_of(file)).failure(), std::nullopt);
    EXPECT_EQ(verify_trusted_comment(signature, key_of(secret)).failure(), std::nullopt);
  }
}

TEST_F(MinisignTest, RefusalTable) {
  struct Case {
    const char* name;
    std::string signature_file;
    PublicKey key;
    std::string file;
    std::string reason_contains;
  };
  std::string prehashed = signing::sign(secret, bytes_of(file), comment, Algorithm::Prehashed);
  std::string legacy = signing::sign(secret, bytes_of(file), comment, Algorithm::Legacy);
  std::string tampered_file = file;
  tampered_file[0] = 'T';
  // Another key that claims the trusted key's id.
  signing::SecretKey impostor = other;
  // With the ids equal, the key id comparison passes and the signature itself has to give the
  // refusal.
  impostor.key_id = secret.key_id;
  PublicKey same_key_other_id = key_of(secret);
  // Changes one bit of the id and leaves the key bytes alone. The signature would still fit, yet a
  // differing id is enough to refuse it.
  same_key_other_id.key_id[0] ^= 1;

  const Case cases[] = {
      {"wrong key id", prehashed, key_of(other), file, "not with the trusted key"},
      {"same key, other id", prehashed, same_key_other_id, file, "not with the trusted key"},
      {"impostor with the trusted id", signing::sign(impostor, bytes_of(file), comment), key_of(secret), file,
       "does not match"},
      {"tampered file, prehashed", prehashed, key_of(secret), tampered_file, "file does not match"},
      {"tampered file, legacy", legacy, key_of(secret), tampered_file, "file does not match"},
      {"truncated file", prehashed, key_of(secret), file.substr(1), "file does not match"},
      {"tampered trusted comment", with_comment(prehashed, comment + "0"), key_of(secret), file,
       "trusted comment does not match"},
      {"other version in the comment",
       with_comment(legacy, signing::release_comment("tidewren.tar.gz", "9.9.9", 1700000000)), key_of(secret),
       file, "trusted comment does not match"},
  };
  for (const Case& c : cases) {
    // The trusted-comment cases go through verify_file() as well, which shows that it checks the
    // comment and not just the file's bytes.
    auto reason = verify_file(signature_of(c.signature_file), c.key, bytes_of(c.file)).failure();
    ASSERT_TRUE(reason.has_value()) << c.name;
    EXPECT_NE(reason->find(c.reason_contains), std::string::npos) << c.name << ": " << *reason;
  }
}

TEST_F(MinisignTest, SignedVersion) {
  struct Case {
    std::string comment;
    std::optional<std::string> version;
  };
  // Fields are separated by tabs, and a field counts only if it begins with "version:". So
  // "file:version:2.0.0.tar.gz" names none, and neither does a version after a space. With two
  // version fields, the first one wins.
  const Case cases[] = {
      {comment, "0.1.34"},
      {"version:1.0.0-rc.1+b", "1.0.0-rc.1+b"},
      {"timestamp:1\tfile:version:2.0.0.tar.gz", std::nullopt},
      {"timestamp:1\tfile:tidewren.tar.gz", std::nullopt},
      {"timestamp:1 version:2.0.0", std::nullopt},
      {"version:0.1.34\tversion:9.9.9", "0.1.34"},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(signed_version(c.comment), c.version) << c.comment;
}

TEST_F(MinisignTest, PublicKeyForms) {
  EXPECT_EQ(key_of(secret).key_id, secret.key_id);
  EXPECT_EQ(key_of(secret).key, secret.public_key);
  // Drops the first line of the key file, leaving the encoded key and its line end.
  std::string key_line =
      signing::public_key_file(secret).substr(signing::public_key_file(secret).find('\n') + 1);
  // The 42 bytes of "a" have the right length, two for the algorithm, eight for the id and 32 for
  // the key, so the algorithm mark is what fails. The last entry holds a good key under a comment
  // line with the wrong prefix.
  const std::string bad[] = {
      "",
      "not base64!",
      signing::base64_of(key_line),                        // no comment line
      signing::base64_of("untrusted comment: x\nRWQ=\n"),  // short key
      signing::base64_of("untrusted comment: x\n" + signing::base64_of(std::string(42, 'a')) +
                         "\n"),  // not "Ed"
      signing::base64_of("comment: x\n" + key_line),
  };
  for (const std::string& text : bad) EXPECT_FALSE(parse_public_key(text).ok()) << text;
}

TEST_F(MinisignTest, SignatureForms) {
  std::string good = signing::sign(secret, bytes_of(file), comment);
  // first is where the signature line starts, and second is where the trusted comment starts.
  std::size_t first = good.find('\n') + 1;
  std::size_t second = good.find('\n', first) + 1;
  // Searching back from size - 2 skips the final newline and finds the one before the last line:
  // in "a\nb\n" it finds index 1, which keeps "a\n". The "Xx" entry has the full 74 bytes, so its
  // unknown algorithm mark is the reason to refuse it.
  const std::string bad[] = {
      "",
      good.substr(0, second),                                            // no trusted comment
      good.substr(first),                                                // no untrusted comment
      good.substr(0, good.rfind('\n', good.size() - 2) + 1) + "AAAA\n",  // short global signature
      "untrusted comment: x\n" + signing::base64_of("Xx" + std::string(72, 'a')) + good.substr(second),
  };
  for (const std::string& text : bad) EXPECT_FALSE(parse_signature(signing::base64_of(text)).ok()) << text;
  // Fails at the outer base64 layer, before any line is looked at.
  EXPECT_FALSE(parse_signature("%%%").ok());
  // Windows line ends are read too.
  std::string crlf;
  for (char c : good) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(parse_signature(signing::base64_of(crlf)).ok());
}

}  // namespace
}  // namespace larkspin::desktop::update
