// The updater: finds a newer signed release on the update server, downloads it, installs it over the
// application directory and restarts into it.
//
// Use, in this order:
//   UpdaterBuilder builder(settings);                       // the application's updater settings
//   auto url = parse_url(endpoint_for_host(host));          // fails: the endpoint text is not a URL
//   builder.endpoints({url.value()});                       // fails: the list cannot be used
//   builder.pubkey(key).timeout(20s);
//   auto updater = builder.build();                         // fails: the key or another setting is unusable
//   auto found = updater.value().check();                   // a Release, nothing, or an Error
//   const Release& release = *found.value();
//   auto bytes = release.download();                        // the archive, or an Error
//   release.install(bytes.value());                         // verifies, then replaces the application
//   release.restart();                                      // re-executes the installed executable
//
// Every call reports failures as values and is safe to call from any thread; check, download, install and
// restart block the calling thread for their work (network, disk, exec).
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "larkspin/core/result.hpp"

namespace larkspin::desktop::update {

// What failed. The names (error_kind_name) begin every diagnostic text.
enum class ErrorKind {
  Network,    // an HTTP status outside 200-299; the diagnostic names "status NNN"
  Transport,  // the request itself failed: connection, TLS, time-out
  Manifest,
  Version,
  Signature,
  Archive,
  Install,
  Restart,
  Config,  // settings refused by the builder
};

// "Network", "Transport", "Manifest", "Version", "Signature", "Archive", "Install", "Restart", "Config".
std::string_view error_kind_name(ErrorKind kind);

// A failure. `message` is the display text; `diagnostic` begins with the kind's name and is what the shell
// classifies. Neither holds an address, a file path or the contents of a response.
struct Error {
  ErrorKind kind;
  std::string message;
  std::string diagnostic;

  friend bool operator==(const Error&, const Error&) = default;
};

using Done = core::Done;

// A checked absolute URL. Its text may hold the placeholders {{target}} and {{arch}}, which the updater
// fills in ("linux"; the processor, such as "x86_64" or "aarch64") before each request.
class Url {
 public:
  const std::string& text() const { return m_text; }

 private:
  friend core::Result<Url, Error> parse_url(std::string_view text);
  std::string m_text;
};

core::Result<Url, Error> parse_url(std::string_view text);

// Where the update server publishes the manifest of each platform.
inline constexpr std::string_view ENDPOINT_PATH = "/larkspin/latest/{{target}}-{{arch}}.json";

// The most a release download may take as a whole. An archive of the application is tens of megabytes, so
// ten minutes is generous even over a slow link; a download that keeps trickling past it is given up
// (a stall is given up sooner, after the updater's time-out without data).
inline constexpr std::chrono::milliseconds DOWNLOAD_TIME_LIMIT{10 * 60 * 1000};

// "https://" + host + ENDPOINT_PATH. A host written as an https origin ("https://updates.example/") is taken
// without its scheme and trailing "/"; one written as a plain http origin keeps its scheme
// ("http://127.0.0.1:8787" gives "http://127.0.0.1:8787" + ENDPOINT_PATH), which the builder takes for a
// loopback host only.
std::string endpoint_for_host(std::string_view host);

// The application's updater settings, fixed when the executable is built.
struct UpdaterSettings {
  std::string current_version;           // the running version, a semantic version
  std::vector<std::string> endpoints;    // initial endpoint list (may be empty)
  std::string pubkey;                    // base64 of a minisign public-key file
  bool require_signed_version = true;    // the signature's trusted comment must name the manifest's version
  std::optional<bool> allow_downgrades;  // true: any other version is offered; unset/false: only newer ones
};

// How the application is restarted: the installed executable and the arguments it was started with
// (argv[0] first). The default replaces the process image and returns only when that failed.
using RestartFunction =
    std::function<Error(const std::string& executable, const std::vector<std::string>& args)>;

namespace detail {
struct Config;
struct ReleaseFields {
  std::string version, url, signature, pub_date, notes;
};
}  // namespace detail

// A release found by a check: what the manifest announced, together with the key and request settings of
// the updater that found it. Cheap to copy.
class Release {
 public:
  const std::string& version() const;
  const std::string& download_url() const;
  const std::string& signature() const;  // base64 of the archive's minisign signature file
  const std::string& pub_date() const;   // as published; may be empty
  const std::string& notes() const;      // may be empty

  // GET of the download address with "Accept: application/octet-stream" (unless the updater's headers
  // already carry an Accept header); the whole body in memory. The download ends as a transport failure
  // when it stalls for the updater's time-out or when it has run for its download limit (DOWNLOAD_TIME_LIMIT,
  // 10 minutes, by default), so that an install cannot hold the update lock for ever. A status outside
  // 200-299 is the "Network"
  // error whose message is "`Download request failed with status: <code> <reason phrase>`".
  core::Result<std::vector<std::uint8_t>, Error> download() const;

  // Verifies the archive against the signature and the public key (and, with require_signed_version, that
  // the signature names this release's version), unpacks it (a .tar.gz of the application directory's
  // contents) into a staging directory beside the application directory, and swaps the two by rename;
  // the old directory is removed after the swap. Nothing unverified is unpacked; a failure leaves the
  // installed application as it was.
  core::Result<Done, Error> install(std::span<const std::uint8_t> archive) const;

  // Re-executes the installed executable with the arguments the process was started with. Returns only
  // when that failed.
  Error restart() const;

 private:
  friend class Updater;
  Release(detail::ReleaseFields fields, std::shared_ptr<const detail::Config> config);
  detail::ReleaseFields m_fields;
  std::shared_ptr<const detail::Config> m_config;
};

class Updater {
 public:
  // Asks each endpoint in turn for the release manifest of this platform until one answers. A release is
  // returned when its version is greater than the running one (or only different, with allow_downgrades)
  // and its signature is acceptable; nothing when the server has no newer release (also for a 204
  // answer). The error is that of the last endpoint tried.
  core::Result<std::optional<Release>, Error> check() const;

  // A descriptor of a release known by other means (its fields as a manifest would carry them), bound to
  // this updater's key and settings; install still verifies everything.
  Release release(std::string version, std::string download_url, std::string signature) const;

 private:
  friend class UpdaterBuilder;
  explicit Updater(std::shared_ptr<const detail::Config> config) : m_config(std::move(config)) {}
  std::shared_ptr<const detail::Config> m_config;
};

class UpdaterBuilder {
 public:
  explicit UpdaterBuilder(UpdaterSettings settings);
  ~UpdaterBuilder();
  UpdaterBuilder(UpdaterBuilder&&) noexcept;
  UpdaterBuilder& operator=(UpdaterBuilder&&) noexcept;

  // Replaces the endpoint list. Fails on an empty list and on an endpoint that is not https.
  core::Result<Done, Error> endpoints(std::vector<Url> urls);
  UpdaterBuilder& pubkey(std::string base64_of_key_file);
  // Limit of each check request, and of connecting and of any stall of a download.
  UpdaterBuilder& timeout(std::chrono::milliseconds limit);
  // Limit of a whole download, however steadily it goes (DOWNLOAD_TIME_LIMIT unless set).
  UpdaterBuilder& download_limit(std::chrono::milliseconds limit);
  // An extra request header for every request ("Name", "value").
  UpdaterBuilder& header(std::string name, std::string value);

  // Trust this PEM file of certificate authorities instead of the system's store. For tests.
  UpdaterBuilder& ca_file_for_testing(std::string path);
  // The installed application directory and its executable's file name, instead of those of the
  // running executable. For tests.
  UpdaterBuilder& app_dir_for_testing(std::string directory, std::string executable_name);
  // Called by restart() in place of re-executing the process. For tests.
  UpdaterBuilder& restart_for_testing(RestartFunction restart);
  // Called for each rename of the directory swap in place of rename(2) / renameat2(2); `exchange` asks for
  // an atomic exchange of the two names. Answers 0 or an errno value. For tests of the failure paths.
  UpdaterBuilder& rename_for_testing(
      std::function<int(const std::string& from, const std::string& to, bool exchange)> rename);

  // Fails when the public key, the running version, the time-out or the application directory is unusable.
  core::Result<Updater, Error> build() const;

 private:
  std::unique_ptr<detail::Config> m_config;
};

}  // namespace larkspin::desktop::update
