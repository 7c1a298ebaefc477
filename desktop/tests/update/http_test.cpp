// Checks and downloads against a real HTTPS server on the loopback interface.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "larkspin/core/update_report.hpp"
#include "update/updater.hpp"
#include "update_support.hpp"

namespace larkspin::desktop::update {
namespace {

using namespace std::chrono_literals;
using testing::ArchiveEntry;
using testing::clear_proxy_environment;
using testing::machine;
using testing::TestServer;

// Gives each test its own server, signing key, application directory and archive, so no request
// list or manifest carries over. The usual path is publish, then builder, then check; tests that
// need other settings make their own UpdaterBuilder.
class HttpTest : public ::testing::Test {
 protected:
  // Done once before the first test, since a proxy variable from the environment could send the
  // requests for the loopback server elsewhere.
  static void SetUpTestSuite() { clear_proxy_environment(); }

  void SetUp() override {
    // A failed ASSERT in SetUp keeps the test body from running, so a server that did not start
    // gives one clear message.
    ASSERT_TRUE(server.running()) << "the test server did not start";
    archive = testing::make_archive({ArchiveEntry::file("tidewren", "new executable", 0755)});
    // The archive is binary and may contain zero bytes, so the string is made from pointer and
    // length.
    server.put("/releases/tidewren-0.1.34.tar.gz",
               std::string(reinterpret_cast<const char*>(archive.data()), archive.size()));
  }

  // What the placeholders of endpoint() must expand to on this machine. Tests compare it with the
  // path the server saw.
  std::string manifest_path() const { return "/larkspin/latest/linux-" + machine() + ".json"; }

  // A manifest for `version` whose signature names `signed_version`.
  void publish(const std::string& version, std::optional<std::string_view> signed_version,
               const signing::SecretKey* signer = nullptr) {
    // The signature covers the archive's bytes and names a version of its own; without one it
    // names none. Passing another signer gives a signature that the updater's key does not match.
    std::string signature = testing::sign_release(signer ? *signer : key, archive, signed_version);
    // Put together without escaping, so `version` must not contain quotes or backslashes. The
    // download address is the same whatever version is published.
    std::string json = "{\"version\":\"" + version +
                       "\",\"notes\":\"Faster start.\",\"pub_date\":\"2026-12-01T10:00:00Z\","
                       "\"url\":\"" +
                       server.origin() + "/releases/tidewren-0.1.34.tar.gz\",\"signature\":\"" + signature +
                       "\"}";
    server.put(manifest_path(), json);
  }

  // Makes an updater that runs as 0.1.33, trusts this fixture's key and installs into the
  // temporary directory. Failures are reported with EXPECT, since ASSERT needs a function
  // returning void. With `trust_server` false the server's CA file is left out and the certificate
  // cannot be verified.
  UpdaterBuilder builder(const std::string& endpoint, bool trust_server = true) {
    UpdaterBuilder b(UpdaterSettings{"0.1.33", {}, "", true, std::nullopt});
    auto url = parse_url(endpoint);
    EXPECT_TRUE(url.ok());
    EXPECT_TRUE(b.endpoints({url.value()}).ok());
    b.pubkey(signing::public_key_base64(key)).timeout(20s);
    if (trust_server) b.ca_file_for_testing(server.ca_file());
    b.app_dir_for_testing(app.path(), "tidewren");
    return b;
  }

  std::string endpoint() const { return server.origin() + "/larkspin/latest/{{target}}-{{arch}}.json"; }

  // A failed build is recorded and also returned as the error, because EXPECT does not stop the
  // function. The updater is destroyed on return, so a Release has to work without it: tests call
  // download, install and restart on the result later.
  core::Result<std::optional<Release>, Error> check(UpdaterBuilder b) {
    auto updater = b.build();
    EXPECT_TRUE(updater.ok()) << (updater.ok() ? "" : updater.error().diagnostic);
    if (!updater.ok()) return core::fail(updater.error());
    return updater.value().check();
  }

  TestServer server;
  testing::TempDir app;
  signing::SecretKey key = signing::generate_key();
  std::vector<std::uint8_t> archive;
};

TEST_F(HttpTest, FindsANewerRelease) {
  publish("0.1.34", "0.1.34");
  auto found = check(builder(endpoint()));
  ASSERT_TRUE(found.ok()) << found.error().diagnostic;
  // Two levels: the check itself succeeded, and it found a release. An empty optional is the
  // normal answer when there is nothing newer.
  ASSERT_TRUE(found.value().has_value());
  const Release& release = *found.value();
  EXPECT_EQ(release.version(), "0.1.34");
  EXPECT_EQ(release.download_url(), server.origin() + "/releases/tidewren-0.1.34.tar.gz");
  EXPECT_EQ(release.notes(), "Faster start.");
  EXPECT_EQ(release.pub_date(), "2026-12-01T10:00:00Z");

  auto requests = server.requests();
  // One request for the manifest; the archive is not fetched until download() is called.
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].path, manifest_path()) << "placeholders filled with linux and the processor";
  EXPECT_EQ(requests[0].accept, "application/json");
}

TEST_F(HttpTest, NoNewerRelease) {
  // None of these is newer than 0.1.33. Build metadata does not count in the ordering, so
  // "0.1.33+build.2" is equal, and a pre-release such as "0.1.33-rc.1" sorts below its release.
  // The signatures match, so they cannot be the reason for the empty result.
  for (const char* version : {"0.1.33", "0.1.33+build.2", "0.1.33-rc.1", "0.1.32", "0.0.1"}) {
    publish(version, version);
    auto found = check(builder(endpoint()));
    ASSERT_TRUE(found.ok()) << version << ": " << found.error().diagnostic;
    EXPECT_FALSE(found.value().has_value()) << version;
  }
  // An answer without content is a successful check with no release, while the 404 further down is
  // a failure.
  auto none = check(builder(server.origin() + "/none"));
  ASSERT_TRUE(none.ok()) << none.error().diagnostic;
  EXPECT_FALSE(none.value().has_value()) << "204: no release";
}

TEST_F(HttpTest, AllowDowngradesOffersAnyOtherVersion) {
  publish("0.1.32", "0.1.32");
  // Built by hand because the helper leaves the last setting unset. With it true, the older 0.1.32
  // is offered to a running 0.1.33. Its signature must still name the offered version.
  UpdaterBuilder b(UpdaterSettings{"0.1.33", {}, signing::public_key_base64(key), true, true});
  ASSERT_TRUE(b.endpoints({parse_url(endpoint()).value()}).ok());
  b.ca_file_for_testing(server.ca_file());
  auto found = check(std::move(b));
  ASSERT_TRUE(found.ok()) << found.error().diagnostic;
  ASSERT_TRUE(found.value().has_value());
  EXPECT_EQ(found.value()->version(), "0.1.32");
}

TEST_F(HttpTest, RefusedReleases) {
  signing::SecretKey stranger = signing::generate_key();
  // A published release and the refusal it must cause. `message` is a prefix: in the "another key"
  // case the text goes on with a key that is new in each run. A null `signer` means the fixture's
  // key, an empty `signed_version` a signature without a version.
  struct Case {
    const char* name;
    std::string version;
    std::optional<std::string> signed_version;
    const signing::SecretKey* signer;
    std::string kind;
    std::string message;
  };
  // The signed version is compared as text, not by ordering: "0.1.34+b" ranks equal to "0.1.34"
  // and is refused all the same.
  const std::vector<Case> cases = {
      {"signed for another version", "0.1.34", "0.1.35", nullptr, "Signature",
       "The release signature was refused: it was made for version \"0.1.35\", not for \"0.1.34\""},
      {"signed version written differently", "0.1.34", "0.1.34+b", nullptr, "Signature",
       "The release signature was refused: it was made for version \"0.1.34+b\", not for \"0.1.34\""},
      {"unsigned version", "0.1.34", std::nullopt, nullptr, "Signature",
       "The release signature was refused: it names no version"},
      {"another key", "0.1.34", "0.1.34", &stranger, "Signature",
       "The release signature was refused: the signature was made with key "},
      {"version that does not parse", "0.1.x", "0.1.x", nullptr, "Version",
       "The release version is invalid: \"0.1.x\" has a MAJOR, MINOR or PATCH that is not a number without "
       "leading zeros"},
  };
  for (const Case& c : cases) {
    if (c.signed_version) {
      publish(c.version, *c.signed_version, c.signer);
    } else {
      publish(c.version, std::nullopt, c.signer);
    }
    auto found = check(builder(endpoint()));
    ASSERT_FALSE(found.ok()) << c.name;
    EXPECT_EQ(update::error_kind_name(found.error().kind), c.kind) << c.name;
    EXPECT_TRUE(found.error().message.starts_with(c.message)) << c.name << ": " << found.error().message;
    // The diagnostic has the form Kind(message). The report derived from it below keeps the kind
    // and leaves the detail empty, so the message text with its versions and keys is not passed
    // on.
    EXPECT_EQ(found.error().diagnostic, c.kind + "(" + found.error().message + ")") << c.name;
    auto report = core::update_failure_report(found.error().diagnostic);
    ASSERT_TRUE(report.has_value()) << c.name;
    EXPECT_EQ(*report, (core::UpdateFailure{c.kind, ""})) << c.name;
  }
}

TEST_F(HttpTest, UnsignedVersionAcceptedWhenNotRequired) {
  publish("0.1.34", std::nullopt);
  // The fourth setting is false here, which lets a signature without a version pass. The same
  // manifest is refused in the table above, where the setting is true.
  UpdaterBuilder b(UpdaterSettings{"0.1.33", {}, signing::public_key_base64(key), false, std::nullopt});
  ASSERT_TRUE(b.endpoints({parse_url(endpoint()).value()}).ok());
  b.ca_file_for_testing(server.ca_file());
  auto found = check(std::move(b));
  ASSERT_TRUE(found.ok()) << found.error().diagnostic;
  EXPECT_TRUE(found.value().has_value());
}

TEST_F(HttpTest, BrokenManifestIsAManifestFailure) {
  // Valid JSON with a version and nothing else, so the failure comes from the missing field and
  // not from parsing.
  server.put(manifest_path(), "{\"version\": \"0.1.34\"}");
  auto found = check(builder(endpoint()));
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(update::error_kind_name(found.error().kind), "Manifest");
  EXPECT_EQ(found.error().message, "The release manifest is invalid: the manifest has no \"url\"");
}

TEST_F(HttpTest, MissingManifestIsANetworkFailureWithItsStatus) {
  auto found = check(builder(server.origin() + "/larkspin/latest/nothing-{{arch}}.json"));
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(update::error_kind_name(found.error().kind), "Network");
  EXPECT_EQ(found.error().message, "`Release request failed with status: 404 Not Found`");
  EXPECT_NE(found.error().diagnostic.find("status 404"), std::string::npos) << found.error().diagnostic;
  // The report takes the number out of "status 404" in the diagnostic and carries it as the
  // detail, unlike the signature failures, whose detail is empty.
  EXPECT_EQ(core::update_failure_report(found.error().diagnostic), (core::UpdateFailure{"Network", "404"}));
}

// Redirects are followed to https addresses only, and not for ever.
TEST_F(HttpTest, Redirects) {
  publish("0.1.34", "0.1.34");
  auto moved = check(builder(server.origin() + "/moved/larkspin/latest/{{target}}-{{arch}}.json"));
  ASSERT_TRUE(moved.ok()) << moved.error().diagnostic;
  ASSERT_TRUE(moved.value().has_value());
  EXPECT_EQ(moved.value()->version(), "0.1.34");
  auto requests = server.requests();
  // The first request got the redirect, the second followed it to the real manifest.
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, manifest_path());

  struct Case {
    std::string path;
    std::string message;
    std::size_t requests;
  };
  // `requests` counts what reached the server. The redirect to plain HTTP is refused before
  // anything is sent there, which leaves 1. The loop gives 6: the first request and five followed
  // redirects.
  const Case refused[] = {
      {"/to-plain/larkspin/latest/{{target}}-{{arch}}.json", "Release request failed: Unsupported protocol",
       1},
      {"/loop", "Release request failed: Number of redirects hit maximum amount", 6},
  };
  for (const Case& c : refused) {
    // The server's list grows over the whole test, including the two requests above, so each case
    // counts the difference.
    std::size_t before = server.requests().size();
    auto found = check(builder(server.origin() + c.path));
    ASSERT_FALSE(found.ok()) << c.path;
    EXPECT_EQ(update::error_kind_name(found.error().kind), core::UPDATE_KIND_TRANSPORT) << c.path;
    EXPECT_EQ(found.error().message, c.message) << c.path;
    EXPECT_EQ(server.requests().size() - before, c.requests) << c.path << ": no request over plain HTTP";
  }
}

TEST_F(HttpTest, RefusedConnectionIsATransportFailure) {
  // A port with no listener, so the connection is refused at once and the long time-out plays no
  // part.
  auto found = check(builder("https://127.0.0.1:" + std::to_string(testing::closed_port()) + "/latest.json"));
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(update::error_kind_name(found.error().kind), core::UPDATE_KIND_TRANSPORT);
  EXPECT_EQ(found.error().message, "Release request failed: Couldn't connect to server");
  EXPECT_EQ(found.error().message.find("127.0.0.1"), std::string::npos) << "no address in the text";
  // A transport failure gives no report at all, while an HTTP status does.
  EXPECT_EQ(core::update_failure_report(found.error().diagnostic), std::nullopt) << "the page is not told";
}

TEST_F(HttpTest, UntrustedCertificateIsATransportFailure) {
  // The release is valid, which leaves the missing trust as the one reason to fail.
  publish("0.1.34", "0.1.34");
  auto found = check(builder(endpoint(), /*trust_server=*/false));
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(update::error_kind_name(found.error().kind), core::UPDATE_KIND_TRANSPORT);
  // The certificate is checked during the TLS handshake, before any HTTP request is written.
  EXPECT_TRUE(server.requests().empty()) << "no request reaches an untrusted server";
}

TEST_F(HttpTest, TimeOut) {
  UpdaterBuilder b = builder(server.origin() + "/slow/latest.json");
  // Replaces the 20 seconds set by the helper. The bound of 5 seconds below lies between the two
  // values, so it also shows that the later call wins.
  b.timeout(300ms);
  auto started = std::chrono::steady_clock::now();
  auto found = check(std::move(b));
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(update::error_kind_name(found.error().kind), core::UPDATE_KIND_TRANSPORT);
  EXPECT_EQ(found.error().message, "Release request failed: Timeout was reached");
  EXPECT_LT(took, 5s);
}

TEST_F(HttpTest, DownloadsTheArchive) {
  publish("0.1.34", "0.1.34");
  auto found = check(builder(endpoint()));
  ASSERT_TRUE(found.ok() && found.value().has_value());
  auto bytes = found.value()->download();
  ASSERT_TRUE(bytes.ok()) << bytes.error().diagnostic;
  // Compared byte for byte with the archive that was signed and uploaded.
  EXPECT_EQ(bytes.value(), archive);
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1].path, "/releases/tidewren-0.1.34.tar.gz");
  // The download asks for a different type than the check, which asked for JSON.
  EXPECT_EQ(requests[1].accept, "application/octet-stream");
}

TEST_F(HttpTest, ConfiguredAcceptHeaderIsKept) {
  publish("0.1.34", "0.1.34");
  UpdaterBuilder b = builder(endpoint());
  // A configured Accept header replaces both defaults, the JSON one of the check and the binary
  // one of the download.
  b.header("Accept", "application/x-larkspin");
  auto found = check(std::move(b));
  ASSERT_TRUE(found.ok() && found.value().has_value());
  ASSERT_TRUE(found.value()->download().ok());
  auto requests = server.requests();
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[0].accept, "application/x-larkspin");
  EXPECT_EQ(requests[1].accept, "application/x-larkspin");
}

TEST_F(HttpTest, DownloadNotFound) {
  auto updater = builder(endpoint()).build();
  ASSERT_TRUE(updater.ok());
  // Makes a Release directly, without a check, so no manifest has to be published and the download
  // is tested on its own.
  Release release = updater.value().release("0.1.34", server.origin() + "/releases/missing.tar.gz", "");
  auto bytes = release.download();
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(update::error_kind_name(bytes.error().kind), "Network");
  EXPECT_EQ(bytes.error().message, "`Download request failed with status: 404 Not Found`");
  EXPECT_EQ("update: " + bytes.error().message,
            "update: `Download request failed with status: 404 Not Found`");
  EXPECT_EQ(core::update_failure_report(bytes.error().diagnostic), (core::UpdateFailure{"Network", "404"}));
}

// A download that keeps trickling is neither a stall nor ever done: its overall limit ends it, as a
// transport failure, however long the stall time-out is.
TEST_F(HttpTest, ADownloadThatNeverEndsIsGivenUpAtItsLimit) {
  // Pins the built-in limit, which would take too long to wait for; the test itself uses 1.5
  // seconds.
  EXPECT_EQ(DOWNLOAD_TIME_LIMIT, std::chrono::minutes(10));
  UpdaterBuilder b = builder(endpoint());
  // The stall time-out is far longer than the limit, so an end before the 15 seconds checked below
  // must come from the limit.
  b.timeout(20s).download_limit(1500ms);
  auto updater = b.build();
  ASSERT_TRUE(updater.ok());
  Release release = updater.value().release("0.1.34", server.origin() + "/trickle/a.tar.gz", "");
  auto started = std::chrono::steady_clock::now();
  auto bytes = release.download();
  auto took = std::chrono::steady_clock::now() - started;
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(update::error_kind_name(bytes.error().kind), core::UPDATE_KIND_TRANSPORT);
  EXPECT_EQ(bytes.error().message, "Download failed: Timeout was reached");
  // Shows that the limit was waited for and the download did not fail early. The 100 ms below the
  // configured 1500 leave room for timer inaccuracy.
  EXPECT_GE(took, 1400ms);
  EXPECT_LT(took, 15s);
}

TEST_F(HttpTest, DownloadRefusedConnection) {
  auto updater = builder(endpoint()).build();
  ASSERT_TRUE(updater.ok());
  Release release = updater.value().release(
      "0.1.34", "https://127.0.0.1:" + std::to_string(testing::closed_port()) + "/a.tar.gz", "");
  auto bytes = release.download();
  ASSERT_FALSE(bytes.ok());
  EXPECT_EQ(update::error_kind_name(bytes.error().kind), core::UPDATE_KIND_TRANSPORT);
  // The same kind as a refused check, but the text names the step: "Download failed" instead of
  // "Release request failed".
  EXPECT_EQ(bytes.error().message, "Download failed: Couldn't connect to server");
}

// Takes one release through the whole path. The steps depend on their order: download needs the
// release that check found, install needs the downloaded bytes, and restart starts what install
// put in place.
TEST_F(HttpTest, CheckDownloadInstallRestart) {
  // Installed under the same name as the archive's entry, so the changed contents below prove the
  // replacement.
  testing::write_text(app / "tidewren", "old executable", 0755);
  publish("0.1.34", "0.1.34");
  std::string restarted;
  UpdaterBuilder b = builder(endpoint());
  // Stands in for the real restart, which would take the test process away. It notes the
  // executable and returns an Error because its signature asks for one. The hook is set on the
  // builder but runs from the Release, after the updater is gone, so `restarted` has to outlive
  // both.
  b.restart_for_testing([&](const std::string& executable, const std::vector<std::string>&) {
    restarted = executable;
    return Error{ErrorKind::Restart, "observed", "Restart(observed)"};
  });
  auto found = check(std::move(b));
  ASSERT_TRUE(found.ok() && found.value().has_value());
  auto bytes = found.value()->download();
  ASSERT_TRUE(bytes.ok()) << bytes.error().diagnostic;
  auto installed = found.value()->install(bytes.value());
  ASSERT_TRUE(installed.ok()) << installed.error().diagnostic;
  EXPECT_EQ(testing::read_text(app / "tidewren"), "new executable");
  found.value()->restart();
  EXPECT_EQ(restarted, app / "tidewren");
}

TEST(UpdaterBuilderTest, EndpointForHost) {
  const std::string expected = "https://updates.example/larkspin/latest/{{target}}-{{arch}}.json";
  // A bare host gets https, a trailing slash is not doubled, and a scheme already present is kept,
  // also plain http. Whether the address is allowed is not decided here but in endpoints().
  EXPECT_EQ(endpoint_for_host("updates.example"), expected);
  EXPECT_EQ(endpoint_for_host("https://updates.example"), expected);
  EXPECT_EQ(endpoint_for_host("https://updates.example/"), expected);
  // A host with a port but no scheme must not have its name taken for the scheme.
  EXPECT_TRUE(parse_url(endpoint_for_host("updates.example:8443")).ok());
  EXPECT_EQ(endpoint_for_host("http://127.0.0.1:8787/"),
            "http://127.0.0.1:8787/larkspin/latest/{{target}}-{{arch}}.json");
}

// A manifest read over https names an https archive, also when the other address is this machine's.
TEST_F(HttpTest, AManifestOverHttpsNamingAPlainArchiveIsRefused) {
  // Version and signature are in order, so the address alone causes the refusal. A loopback
  // address over http is accepted as an endpoint, but not as the archive of a manifest that came
  // over https.
  std::string json =
      "{\"version\":\"0.1.34\",\"url\":\"http://127.0.0.1:9/releases/tidewren-0.1.34.tar.gz\","
      "\"signature\":\"" +
      testing::sign_release(key, archive, "0.1.34") + "\"}";
  server.put(manifest_path(), json);
  auto found = check(builder(endpoint()));
  ASSERT_FALSE(found.ok());
  EXPECT_EQ(update::error_kind_name(found.error().kind), "Manifest");
  EXPECT_EQ(found.error().message,
            "The release manifest is invalid: the manifest's \"url\" is not an https address");
}

TEST(UpdaterBuilderTest, SetupFailures) {
  signing::SecretKey key = signing::generate_key();
  auto bad_url = parse_url("not a url");
  ASSERT_FALSE(bad_url.ok());
  EXPECT_FALSE(bad_url.error().message.empty());
  EXPECT_FALSE(parse_url("https://").ok());
  // The braces of the placeholders must survive parsing, since they are filled in later.
  EXPECT_TRUE(parse_url("https://updates.example/larkspin/latest/{{target}}-{{arch}}.json").ok());

  UpdaterBuilder b(UpdaterSettings{"0.1.33", {}, signing::public_key_base64(key), true, std::nullopt});
  // Handing over an empty list is refused at once. Never calling endpoints() is accepted until
  // check(), as the end of this test shows.
  auto empty = b.endpoints({});
  ASSERT_FALSE(empty.ok());
  EXPECT_EQ(empty.error().message, "the endpoint list is empty");
  // Plain http only to this machine's loopback address (a local update server).
  for (const char* refused : {"http://updates.example/a.json", "http://127.0.0.2/a.json",
                              "ftp://127.0.0.1/a.json", "http://localhost.example/a.json"}) {
    auto plain = b.endpoints({parse_url(refused).value()});
    ASSERT_FALSE(plain.ok()) << refused;
    EXPECT_EQ(plain.error().message, "an endpoint is not an https address") << refused;
  }
  for (const char* local :
       {"http://127.0.0.1:8787/a.json", "http://localhost:8787/a.json", "http://[::1]/a.json"})
    EXPECT_TRUE(b.endpoints({parse_url(local).value()}).ok()) << local;

  // The builder is still usable after the refused lists, because a later call gave it an
  // acceptable one.
  EXPECT_TRUE(b.build().ok());
  struct Case {
    UpdaterSettings settings;
    std::string message_starts;
  };
  // Key and version are examined by build(), not by the constructor. "0.1" fails because it has no
  // PATCH part.
  const Case cases[] = {
      {{"0.1.33", {}, "", true, std::nullopt}, "the public key is unusable"},
      {{"0.1.33", {}, "AAAA", true, std::nullopt}, "the public key is unusable"},
      {{"0.1", {}, signing::public_key_base64(key), true, std::nullopt}, "the running version is invalid"},
  };
  for (const Case& c : cases) {
    auto built = UpdaterBuilder(c.settings).build();
    ASSERT_FALSE(built.ok()) << c.message_starts;
    EXPECT_TRUE(built.error().message.starts_with(c.message_starts)) << built.error().message;
  }
  UpdaterBuilder zero(UpdaterSettings{"0.1.33", {}, signing::public_key_base64(key), true, std::nullopt});
  // The setter accepts the zero and build() refuses it, so no updater with this time-out comes
  // into being.
  zero.timeout(0ms);
  EXPECT_FALSE(zero.build().ok());
  UpdaterBuilder header(UpdaterSettings{"0.1.33", {}, signing::public_key_base64(key), true, std::nullopt});
  // A line break inside the value would begin a second header line in the request, so build()
  // turns the value down.
  header.header("X-Bad", "a\r\nInjected: 1");
  EXPECT_FALSE(header.build().ok());
  // Without endpoints there is nothing to ask.
  auto no_endpoint =
      UpdaterBuilder(UpdaterSettings{"0.1.33", {}, signing::public_key_base64(key), true, {}}).build();
  ASSERT_TRUE(no_endpoint.ok());
  EXPECT_FALSE(no_endpoint.value().check().ok());
}

}  // namespace
}  // namespace larkspin::desktop::update
