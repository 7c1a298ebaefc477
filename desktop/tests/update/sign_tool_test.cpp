// The developers' signing tool, end to end: key pair, signature, manifest, read back by the updater.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>

#include "update/manifest.hpp"
#include "update/minisign.hpp"
#include "update_support.hpp"

namespace larkspin::desktop::update {
namespace {

using testing::TempDir;

// Runs the signing tool as a child process and feeds what it prints and writes to the updater's
// own parsers and verifier, so both sides must agree on the formats. The first test goes from key
// pair to signature to manifest, each step using the files of the one before. The others call the
// signing code in process: one reads back a key file and a damaged copy, one edits fields of the
// decoded key to pin down which checksums are accepted.
struct ToolRun {
  int status;
  std::string out;
};

// The arguments pass through a shell, so callers quote paths themselves. Trailing newlines are
// cut, which lets the key printed by keygen go straight to parse_public_key. A tool that did not
// exit normally, killed by a signal for instance, gives -1 instead of an exit code.
ToolRun run_tool(const std::string& args) {
  std::string command = std::string("'") + LARKSPIN_UPDATE_SIGN + "' " + args + " 2>/dev/null";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::string out;
  char buffer[512];
  while (std::size_t got = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, got);
  int status = ::pclose(pipe);
  while (!out.empty() && out.back() == '\n') out.pop_back();
  return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

TEST(SignTool, KeySignatureAndManifest) {
  TempDir dir;
  std::string secret = dir / "release.key";
  ToolRun keygen = run_tool("keygen '" + secret + "'");
  ASSERT_EQ(keygen.status, 0);
  auto key = parse_public_key(keygen.out);
  ASSERT_TRUE(key.ok()) << key.error();
  struct stat info {};
  ASSERT_EQ(::stat(secret.c_str(), &info), 0);
  // The mask drops the file type bits; 0600 leaves the secret key readable and writable by its
  // owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(run_tool("keygen '" + secret + "'").status, 0) << "an existing key is never overwritten";

  auto archive = testing::make_archive({testing::ArchiveEntry::file("tidewren", "x", 0755)});
  std::string archive_path = dir / "tidewren-0.1.34.tar.gz";
  testing::write_text(archive_path, std::string(archive.begin(), archive.end()));
  // Both passes write the same .minisig file, so the manifest below embeds the signature of the
  // legacy pass.
  for (const char* legacy : {"", " --legacy"}) {
    ASSERT_EQ(run_tool("sign '" + secret + "' '" + archive_path + "' 0.1.34" + legacy).status, 0);
    std::string signature_file = testing::read_text(archive_path + ".minisig");
    auto signature = parse_signature(signing::base64_of(signature_file));
    ASSERT_TRUE(signature.ok()) << signature.error();
    // Without the flag, *legacy is the terminating zero and the signature must be the prehashed
    // kind.
    EXPECT_EQ(signature->prehashed, *legacy == '\0');
    EXPECT_EQ(verify_file(signature.value(), key.value(), archive).failure(), std::nullopt);
    EXPECT_EQ(signed_version(signature->trusted_comment), "0.1.34");
  }
  EXPECT_NE(run_tool("sign '" + secret + "' '" + archive_path + "' 0.1").status, 0) << "not a version";

  std::string manifest_path = dir / "linux-x86_64.json";
  ASSERT_EQ(run_tool("manifest 0.1.34 https://updates.example/a.tar.gz '" + archive_path + ".minisig' '" +
                     manifest_path + "' 'Notes here.' 2026-12-01T10:00:00Z")
                .status,
            0);
  auto manifest = parse_manifest(testing::read_text(manifest_path));
  ASSERT_TRUE(manifest.ok()) << manifest.error();
  EXPECT_EQ(manifest->version, "0.1.34");
  EXPECT_EQ(manifest->notes, "Notes here.");
  EXPECT_EQ(manifest->pub_date, "2026-12-01T10:00:00Z");
  EXPECT_EQ(manifest->signature, signing::base64_of(testing::read_text(archive_path + ".minisig")));
  EXPECT_NE(run_tool("bogus").status, 0);
}

TEST(SignTool, ReadsItsOwnSecretKeyFile) {
  signing::SecretKey key = signing::generate_key();
  auto read = signing::parse_secret_key_file(signing::secret_key_file(key));
  ASSERT_TRUE(read.ok()) << read.error();
  EXPECT_EQ(read->key_id, key.key_id);
  EXPECT_EQ(read->secret, key.secret);
  EXPECT_EQ(read->public_key, key.public_key);
  std::string damaged = signing::secret_key_file(key);
  // Whatever stood there changes: an 'A' becomes 'B', anything else becomes 'A'.
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(signing::parse_secret_key_file(damaged).ok());
}

// The secret-key file's base64 line, decoded and re-encoded with `edit` applied to its bytes: "Ed", the
// key-derivation algorithm (2 bytes), "B2", salt (32), limits (8 + 8), key id (8), secret key (64),
// checksum (32).
std::string edited_key_file(const signing::SecretKey& key,
                            const std::function<void(std::string& blob)>& edit) {
  std::string file = signing::secret_key_file(key);
  // The base64 line starts here and ends at the newline found next; the text on either side of it
  // is put back unchanged.
  std::size_t first = file.find('\n') + 1;
  std::size_t second = file.find('\n', first);
  std::optional<std::string> blob = base64_decode(file.substr(first, second - first));
  EXPECT_TRUE(blob.has_value());
  edit(*blob);
  return file.substr(0, first) + signing::base64_of(*blob) + file.substr(second);
}

TEST(SignTool, SecretKeyChecksumsAsTheStandardToolWritesThem) {
  // The offsets follow from the field sizes: 2 + 2 + 2 puts the salt at 6, 32 more the limits at
  // 38, and 16 + 8 + 64 more the checksum at 126, which runs to the blob's end at 158. CHECKSUM -
  // 1 is therefore the secret key's last byte.
  constexpr std::size_t KDF = 2, SALT = 6, LIMITS = 38, CHECKSUM = 126;
  auto zero_checksum = [](std::string& blob) { std::fill(blob.begin() + CHECKSUM, blob.end(), '\0'); };
  struct Case {
    const char* name;
    std::function<void(std::string&)> edit;
    std::optional<std::string> refusal;  // none: read
  };
  const Case cases[] = {
      {"its own checksum", [](std::string&) {}, std::nullopt},
      {"an all-zero checksum (no password)", zero_checksum, std::nullopt},
      {"an all-zero checksum with salt and limits filled in",
       [&](std::string& blob) {
         zero_checksum(blob);
         // Covers bytes 6 to 53, the salt and both limits. The values start at 43 and wrap past
         // 255, and none of them comes out as zero.
         for (std::size_t i = SALT; i < LIMITS + 16; ++i) blob[i] = static_cast<char>(i * 7 + 1);
       },
       std::nullopt},
      {"one checksum byte wrong", [](std::string& blob) { blob[CHECKSUM + 5] ^= 0x01; },
       "the secret key's checksum does not match"},
      {"a non-zero checksum made of a single byte",
       [&](std::string& blob) {
         zero_checksum(blob);
         // Just the last of the 32 bytes is set, so a test for an all-zero checksum has to look at
         // the whole field.
         blob.back() = 0x01;
       },
       "the secret key's checksum does not match"},
      {"a secret byte changed under its checksum", [](std::string& blob) { blob[CHECKSUM - 1] ^= 0x40; },
       "the secret key's checksum does not match"},
      {"an all-zero checksum on an encrypted key",
       [&](std::string& blob) {
         // The checksum is zero here too, yet the answer must name the encryption: an all-zero
         // checksum does not make an encrypted key readable.
         zero_checksum(blob);
         blob[KDF] = 'S';
         blob[KDF + 1] = 'c';
       },
       "the secret key is encrypted; only unencrypted keys are read"},
  };
  signing::SecretKey key = signing::generate_key();
  auto archive = testing::make_archive({testing::ArchiveEntry::file("tidewren", "x", 0755)});
  auto public_key = parse_public_key(signing::public_key_base64(key));
  ASSERT_TRUE(public_key.ok()) << public_key.error();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case edits a fresh copy of the same key's file, so no edit carries over.
    auto read = signing::parse_secret_key_file(edited_key_file(key, c.edit));
    if (c.refusal) {
      ASSERT_FALSE(read.ok());
      EXPECT_EQ(read.error(), *c.refusal);
      continue;
    }
    ASSERT_TRUE(read.ok()) << read.error();
    EXPECT_EQ(read->key_id, key.key_id);
    EXPECT_EQ(read->secret, key.secret);
    EXPECT_EQ(read->public_key, key.public_key);
    // What the key signs, the updater accepts.
    std::string signature_file =
        signing::sign(read.value(), archive, signing::release_comment("a", "0.1.34", 1));
    auto signature = parse_signature(signing::base64_of(signature_file));
    ASSERT_TRUE(signature.ok()) << signature.error();
    EXPECT_EQ(verify_file(signature.value(), public_key.value(), archive).failure(), std::nullopt);
  }
}

}  // namespace
}  // namespace larkspin::desktop::update
