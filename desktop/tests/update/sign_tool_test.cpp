// The developers' signing tool, end to end: key pair, signature, manifest, read back by the updater.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <string>

#include "update/manifest.hpp"
#include "update/minisign.hpp"
#include "update_support.hpp"

namespace larkspin::desktop::update {
namespace {

using testing::TempDir;

struct ToolRun {
  int status;
  std::string out;
};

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
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_NE(run_tool("keygen '" + secret + "'").status, 0) << "an existing key is never overwritten";

  auto archive = testing::make_archive({testing::ArchiveEntry::file("tidewren", "x", 0755)});
  std::string archive_path = dir / "tidewren-0.1.34.tar.gz";
  testing::write_text(archive_path, std::string(archive.begin(), archive.end()));
  for (const char* legacy : {"", " --legacy"}) {
    ASSERT_EQ(run_tool("sign '" + secret + "' '" + archive_path + "' 0.1.34" + legacy).status, 0);
    std::string signature_file = testing::read_text(archive_path + ".minisig");
    auto signature = parse_signature(signing::base64_of(signature_file));
    ASSERT_TRUE(signature.ok()) << signature.error();
    EXPECT_EQ(signature->prehashed, *legacy == '\0');
    EXPECT_EQ(verify_file(signature.value(), key.value(), archive), std::nullopt);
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
  damaged[damaged.size() / 2] = damaged[damaged.size() / 2] == 'A' ? 'B' : 'A';
  EXPECT_FALSE(signing::parse_secret_key_file(damaged).ok());
}

}  // namespace
}  // namespace larkspin::desktop::update
