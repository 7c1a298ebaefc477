/*
 * Drives an update from the release manifest to the restarted process. A builder gathers settings
 * in one config, which build() copies, checks and completes, then shares as const with the Updater
 * and each Release made from it. Checking fills in the endpoint's placeholders, fetches and parses
 * the manifest, compares versions and checks the signature as far as that is possible without the
 * archive. Installing repeats those signature checks, verifies the archive bytes and only then
 * hands them to the directory swap. Failures travel back as Error values whose kind tells which
 * stage refused.
 */
#include "update/updater.hpp"

#include <glib.h>
#include <sys/utsname.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "larkspin/core/update_report.hpp"
#include "process/own_arguments.hpp"
#include "update/config.hpp"
#include "update/http.hpp"
#include "update/install.hpp"
#include "update/manifest.hpp"

namespace larkspin::desktop::update {

namespace detail {

Error make_error(ErrorKind kind, std::string message) {
  // The diagnostic is put together before the message is moved into the Error. For kind Config and
  // the message "the URL has no host" it reads "Config(the URL has no host)".
  std::string diagnostic = std::string(error_kind_name(kind)) + "(" + message + ")";
  return Error{kind, std::move(message), std::move(diagnostic)};
}

}  // namespace detail

std::string_view error_kind_name(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Network:
      return core::UPDATE_KIND_NETWORK;
    case ErrorKind::Transport:
      return core::UPDATE_KIND_TRANSPORT;
    case ErrorKind::Manifest:
      return "Manifest";
    case ErrorKind::Version:
      return "Version";
    case ErrorKind::Signature:
      return "Signature";
    case ErrorKind::Archive:
      return "Archive";
    case ErrorKind::Install:
      return "Install";
    case ErrorKind::Restart:
      return "Restart";
    case ErrorKind::Config:
      return "Config";
  }
  // Reached only by a value that is none of the enumerators. With no default label in the switch,
  // a compiler can still warn when a new kind has no case.
  return "Config";
}

namespace {

using detail::Config;
using detail::make_error;

constexpr std::string_view TARGET = "linux";

// The processor is the one the executable was built for, not the one it runs on: an i686 build on
// a 64-bit machine still asks for the i686 release. Only a build for some other processor asks the
// kernel through uname.
std::string arch() {
#if defined(__x86_64__)
  return "x86_64";
#elif defined(__aarch64__)
  return "aarch64";
#elif defined(__i386__)
  return "i686";
#elif defined(__arm__)
  return "armv7";
#else
  struct utsname name {};
  if (::uname(&name) == 0) return name.machine;
  return "unknown";
#endif
}

std::string replace_all(std::string text, std::string_view from, std::string_view to) {
  // The search resumes behind the inserted text, so a replacement that contains the searched text
  // is not expanded again. The searched text must not be empty, because an empty one matches at
  // every position and the loop would not end.
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

std::string fill_placeholders(std::string text) {
  return replace_all(replace_all(std::move(text), "{{target}}", TARGET), "{{arch}}", arch());
}

// A non-success status: the message is shown between backquotes; the diagnostic starts with the status
// so that it is the first "status" a reader finds.
Error status_error(std::string_view request, long status) {
  std::string text = std::string(request) + " failed with status: " + status_text(status);
  return Error{
      ErrorKind::Network, "`" + text + "`",
      std::string(core::UPDATE_KIND_NETWORK) + "(status " + std::to_string(status) + ": " + text + ")"};
}

Error transport_error(std::string_view request, const std::string& reason) {
  return make_error(ErrorKind::Transport, std::string(request) + " failed: " + reason);
}

bool has_header(const std::vector<std::pair<std::string, std::string>>& headers, std::string_view name) {
  for (const auto& header : headers) {
    // Equal lengths come first because strncasecmp looks at no more than the given number of
    // characters; without this test "Accept-Language" would count as "Accept". The length limit
    // also means the name needs no terminating null.
    if (header.first.size() != name.size()) continue;
    if (strncasecmp(header.first.c_str(), name.data(), name.size()) == 0) return true;
  }
  return false;
}

HttpRequest request_for(const Config& config, std::string url, std::string_view accept) {
  HttpRequest request;
  request.url = std::move(url);
  // The configured headers go in first, so an Accept header among them wins and the caller's
  // default is added only when there is none, whatever its upper or lower case.
  request.headers = config.headers;
  if (!has_header(request.headers, "Accept")) request.headers.emplace_back("Accept", std::string(accept));
  request.timeout = config.timeout;
  request.ca_file = config.ca_file;
  request.user_agent = "Tidewren/" + config.settings.current_version;
  return request;
}

// The signature's own checks that need no archive: its form, the key that made it, the signed comment
// and, when required, the version the comment names.
core::Result<Done, Error> check_signature(const Config& config, const std::string& signature_text,
                                          const std::string& version, Signature* out) {
  auto signature = parse_signature(signature_text);
  if (!signature)
    return core::fail(
        make_error(ErrorKind::Signature, "The release signature is unusable: " + signature.error()));
  // The comment is verified before the version is read from it below; in the other order the
  // version test would rest on text that nobody has vouched for.
  if (core::Status comment = verify_trusted_comment(signature.value(), config.key); !comment) {
    return core::fail(
        make_error(ErrorKind::Signature, "The release signature was refused: " + comment.error()));
  }
  if (config.settings.require_signed_version) {
    std::optional<std::string> signed_for = signed_version(signature->trusted_comment);
    if (!signed_for) {
      return core::fail(
          make_error(ErrorKind::Signature, "The release signature was refused: it names no version"));
    }
    // The two versions are compared as text, not by precedence. A signature made for "1.2.0" is
    // refused for a manifest that says "1.2.0+a", although the two rank as equal.
    if (*signed_for != version) {
      return core::fail(
          make_error(ErrorKind::Signature, "The release signature was refused: it was made for version \"" +
                                               *signed_for + "\", not for \"" + version + "\""));
    }
  }
  // Written only after every check has passed, so a caller never receives a refused signature. The
  // update check passes null because it has no archive to verify yet; install needs the parsed
  // signature for that.
  if (out) *out = std::move(signature).value();
  return Done{};
}

core::Result<std::optional<detail::ReleaseFields>, Error> check_endpoint(const Config& config,
                                                                         const std::string& endpoint) {
  auto response = http_get(request_for(config, fill_placeholders(endpoint), "application/json"));
  if (!response) return core::fail(transport_error("Release request", response.error()));
  // This test must stay ahead of the range test: 204 lies within 200-299, and its empty answer
  // would otherwise reach the manifest parser and be reported as an error instead of as no
  // release.
  if (response->status == 204) return std::optional<detail::ReleaseFields>();
  if (response->status < 200 || response->status > 299)
    return core::fail(status_error("Release request", response->status));

  auto manifest = parse_manifest(response->body);
  if (!manifest)
    return core::fail(
        make_error(ErrorKind::Manifest, "The release manifest is invalid: " + manifest.error()));
  // An archive over plain http comes only from a local update server that was itself asked over plain
  // http; a manifest from an https server names an https archive.
  if (is_plain_http(manifest->url) && !is_plain_http(endpoint))
    return core::fail(
        make_error(ErrorKind::Manifest,
                   "The release manifest is invalid: the manifest's \"url\" is not an https address"));
  auto version = parse_version(manifest->version);
  if (!version)
    return core::fail(make_error(ErrorKind::Version, "The release version is invalid: " + version.error()));

  // An unset allow_downgrades counts as false. With 1.4.0 running, a manifest for 1.3.0 is offered
  // only when downgrades are allowed, 1.5.0 is offered either way, and 1.4.0+b is never offered
  // because build metadata does not take part in the comparison.
  bool offered = config.settings.allow_downgrades.value_or(false) ? version.value() != config.current
                                                                  : version.value() > config.current;
  if (!offered) return std::optional<detail::ReleaseFields>();
  // Comes after the version decision, so a manifest that offers nothing new yields no release
  // rather than a signature error, even if its signature could not be accepted.
  if (auto checked = check_signature(config, manifest->signature, manifest->version, nullptr); !checked)
    return core::fail(checked.error());
  // The version goes on as the manifest's own text, not as the parsed value, because install
  // compares that text with the signed comment once more.
  return std::optional<detail::ReleaseFields>(detail::ReleaseFields{
      manifest->version, manifest->url, manifest->signature, manifest->pub_date, manifest->notes});
}

Error exec_restart(const std::string& executable, const std::vector<std::string>& args) {
  std::vector<char*> argv;
  // These pointers borrow the strings in args, which must stay alive and unchanged until execv.
  // Casting const away is needed only for execv's parameter type; it does not write to the
  // strings.
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  if (argv.empty()) argv.push_back(const_cast<char*>(executable.c_str()));
  // execv finds the end of the list by this null pointer. If no arguments were recorded, the
  // executable's path stands in as argv[0].
  argv.push_back(nullptr);
  ::execv(executable.c_str(), argv.data());
  return make_error(ErrorKind::Restart,
                    "The application could not be restarted: " + std::string(std::strerror(errno)));
}

}  // namespace

// --- Url ---------------------------------------------------------------------------------------------

core::Result<Url, Error> parse_url(std::string_view text) {
  // The placeholders are not URL characters; check the URL as it will be requested.
  std::string filled = fill_placeholders(std::string(text));
  GError* error = nullptr;
  GUri* parsed = g_uri_parse(filled.c_str(), G_URI_FLAGS_NONE, &error);
  // The host string belongs to the GUri, so it has to be examined before the unref on the next
  // line. A URL can parse well and still have no host, which gets its own error further down.
  bool has_host = parsed != nullptr && g_uri_get_host(parsed) != nullptr && *g_uri_get_host(parsed) != '\0';
  if (parsed != nullptr) g_uri_unref(parsed);
  if (error != nullptr) {
    g_error_free(error);
    return core::fail(make_error(ErrorKind::Config, "the URL is malformed"));
  }
  if (!has_host) return core::fail(make_error(ErrorKind::Config, "the URL has no host"));
  Url url;
  // Keeps the text as given, with its placeholders, since they are filled in anew for each
  // request. The scheme is not judged here; UpdaterBuilder::endpoints does that.
  url.m_text = std::string(text);
  return url;
}

std::string endpoint_for_host(std::string_view host) {
  std::string_view scheme = "https://";
  if (host.starts_with("https://")) {
    host.remove_prefix(8);
  } else if (host.starts_with("http://")) {
    // Kept as written: the builder takes plain http for a loopback host only.
    host.remove_prefix(7);
    scheme = "http://";
  }
  while (host.ends_with('/')) host.remove_suffix(1);
  return std::string(scheme) + std::string(host) + std::string(ENDPOINT_PATH);
}

// --- Release -----------------------------------------------------------------------------------------

Release::Release(detail::ReleaseFields fields, std::shared_ptr<const detail::Config> config)
    : m_fields(std::move(fields)), m_config(std::move(config)) {}

const std::string& Release::version() const { return m_fields.version; }
const std::string& Release::download_url() const { return m_fields.url; }
const std::string& Release::signature() const { return m_fields.signature; }
const std::string& Release::pub_date() const { return m_fields.pub_date; }
const std::string& Release::notes() const { return m_fields.notes; }

core::Result<std::vector<std::uint8_t>, Error> Release::download() const {
  HttpRequest request = request_for(*m_config, m_fields.url, "application/octet-stream");
  // A large archive may rightly take longer than the time-out meant for a small manifest, so that
  // time-out does not cover the whole transfer here; the transfer limit on the next line bounds it
  // instead.
  request.whole_request_timeout = false;
  request.transfer_limit = m_config->download_limit;
  auto response = http_get(request);
  if (!response) return core::fail(transport_error("Download", response.error()));
  if (response->status < 200 || response->status > 299)
    return core::fail(status_error("Download request", response->status));
  // The bytes are returned without any signature check. That happens in install, which therefore
  // must be given exactly these bytes.
  return std::vector<std::uint8_t>(response->body.begin(), response->body.end());
}

core::Result<Done, Error> Release::install(std::span<const std::uint8_t> archive) const {
  Signature signature;
  // Repeated although check() has already done it, because a Release made by Updater::release()
  // never went through a check. It also supplies the parsed signature for verifying the archive.
  if (auto checked = check_signature(*m_config, m_fields.signature, m_fields.version, &signature); !checked) {
    return core::fail(checked.error());
  }
  if (core::Status verified = verify_file(signature, m_config->key, archive); !verified) {
    return core::fail(
        make_error(ErrorKind::Signature, "The release archive was refused: " + verified.error()));
  }
  return detail::replace_application(*m_config, archive);
}

Error Release::restart() const {
  // Uses the directory settled in build(), before any swap. The link /proc/self/exe follows the
  // running file, so after an install it would lead to the replaced copy and not to the new one at
  // this path.
  std::string executable = m_config->app_dir + "/" + m_config->executable_name;
  std::vector<std::string> args = own_arguments();
  if (m_config->restart) return m_config->restart(executable, args);
  return exec_restart(executable, args);
}

// --- Updater -----------------------------------------------------------------------------------------

core::Result<std::optional<Release>, Error> Updater::check() const {
  // Remembers only the latest failure. Each further failing endpoint overwrites it, and a later
  // endpoint that answers makes it irrelevant.
  std::optional<Error> last;
  for (const std::string& endpoint : m_config->endpoints) {
    auto found = check_endpoint(*m_config, endpoint);
    if (!found) {
      last = found.error();
      continue;
    }
    // A valid answer of "nothing newer" ends the search just as a release does. Later endpoints
    // are asked only after an error, and that includes a bad manifest or a refused signature, not
    // just a failed connection.
    if (!found.value()) return std::optional<Release>();
    return std::optional<Release>(Release(std::move(*found.value()), m_config));
  }
  if (last) return core::fail(*last);
  // Reached only with an empty endpoint list, which the settings may contain if endpoints() was
  // never called.
  return core::fail(make_error(ErrorKind::Config, "The updater has no endpoint"));
}

Release Updater::release(std::string version, std::string download_url, std::string signature) const {
  return Release(
      detail::ReleaseFields{std::move(version), std::move(download_url), std::move(signature), {}, {}},
      m_config);
}

// --- UpdaterBuilder ----------------------------------------------------------------------------------

UpdaterBuilder::UpdaterBuilder(UpdaterSettings settings) : m_config(std::make_unique<detail::Config>()) {
  // The endpoints and key are copied out before settings is moved from below; moving first would
  // leave both empty. Later calls to endpoints() and pubkey() change these copies, not the stored
  // settings.
  m_config->endpoints = settings.endpoints;
  m_config->pubkey_text = settings.pubkey;
  m_config->settings = std::move(settings);
}

// Defaulted here rather than in the header, where detail::Config is only declared: unique_ptr
// needs the complete type to destroy it.
UpdaterBuilder::~UpdaterBuilder() = default;
UpdaterBuilder::UpdaterBuilder(UpdaterBuilder&&) noexcept = default;
UpdaterBuilder& UpdaterBuilder::operator=(UpdaterBuilder&&) noexcept = default;

core::Result<Done, Error> UpdaterBuilder::endpoints(std::vector<Url> urls) {
  if (urls.empty()) return core::fail(make_error(ErrorKind::Config, "the endpoint list is empty"));
  // The new list is collected apart and stored only once every entry has passed, so a refused call
  // leaves the earlier endpoints in place.
  std::vector<std::string> texts;
  for (const Url& url : urls) {
    if (!is_update_address(url.text()))
      return core::fail(make_error(ErrorKind::Config, "an endpoint is not an https address"));
    texts.push_back(url.text());
  }
  m_config->endpoints = std::move(texts);
  return Done{};
}

UpdaterBuilder& UpdaterBuilder::pubkey(std::string base64_of_key_file) {
  m_config->pubkey_text = std::move(base64_of_key_file);
  return *this;
}

UpdaterBuilder& UpdaterBuilder::download_limit(std::chrono::milliseconds limit) {
  m_config->download_limit = limit;
  return *this;
}

UpdaterBuilder& UpdaterBuilder::timeout(std::chrono::milliseconds limit) {
  m_config->timeout = limit;
  return *this;
}

UpdaterBuilder& UpdaterBuilder::header(std::string name, std::string value) {
  // Appends without looking for an earlier header of the same name, so repeated names are all
  // kept. The form of name and value is checked later, in build().
  m_config->headers.emplace_back(std::move(name), std::move(value));
  return *this;
}

UpdaterBuilder& UpdaterBuilder::ca_file_for_testing(std::string path) {
  m_config->ca_file = std::move(path);
  return *this;
}

UpdaterBuilder& UpdaterBuilder::app_dir_for_testing(std::string directory, std::string executable_name) {
  // A non-empty directory makes build() skip its lookup of the running executable, so the file
  // name has to be supplied together with it.
  m_config->app_dir = std::move(directory);
  m_config->executable_name = std::move(executable_name);
  return *this;
}

UpdaterBuilder& UpdaterBuilder::restart_for_testing(RestartFunction restart) {
  m_config->restart = std::move(restart);
  return *this;
}

UpdaterBuilder& UpdaterBuilder::rename_for_testing(
    std::function<int(const std::string& from, const std::string& to, bool exchange)> rename) {
  m_config->rename = std::move(rename);
  return *this;
}

core::Result<Updater, Error> UpdaterBuilder::build() const {
  // Works on a copy, so the builder can be changed and built again without affecting an Updater or
  // Release already handed out.
  auto config = std::make_shared<detail::Config>(*m_config);
  auto key = parse_public_key(config->pubkey_text);
  if (!key) return core::fail(make_error(ErrorKind::Config, "the public key is unusable: " + key.error()));
  config->key = key.value();
  auto current = parse_version(config->settings.current_version);
  if (!current)
    return core::fail(make_error(ErrorKind::Config, "the running version is invalid: " + current.error()));
  config->current = current.value();
  if (config->timeout.count() <= 0)
    return core::fail(make_error(ErrorKind::Config, "the time-out is not positive"));
  for (const auto& [name, value] : config->headers) {
    // A line break in a name or value would end the header line early, and a colon or blank in a
    // name would blur where the name stops. A value may be empty or hold blanks and colons:
    // "X-Channel" with "beta: two" passes, while the name "X Channel" is refused.
    bool clean = !name.empty() && name.find_first_of(":\r\n \t") == std::string::npos &&
                 value.find_first_of("\r\n") == std::string::npos;
    if (!clean) return core::fail(make_error(ErrorKind::Config, "a request header is malformed"));
  }
  if (config->app_dir.empty()) {
    std::error_code ec;
    std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec)
      return core::fail(
          make_error(ErrorKind::Config, "the running executable cannot be found: " + ec.message()));
    // Splits the path of the running file: "/opt/app/run" gives the directory "/opt/app" and the
    // name "run". The whole of that directory is what an install replaces.
    config->app_dir = exe.parent_path().string();
    config->executable_name = exe.filename().string();
  }
  return Updater(std::move(config));
}

}  // namespace larkspin::desktop::update
