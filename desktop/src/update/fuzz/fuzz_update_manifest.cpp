// The updater's readers of outside text: manifest, version, signature file, public key, trusted comment.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "update/manifest.hpp"
#include "update/minisign.hpp"
#include "update/version.hpp"

using namespace larkspin::desktop::update;

// Entry point that libFuzzer calls once per input. The same text goes to each reader and the
// results are dropped, so a finding is a crash or a sanitizer report, not a wrong value.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)parse_version(text);
  (void)signed_version(text);
  (void)parse_public_key(text);
  auto signature = parse_signature(text);
  if (signature.ok()) (void)verify_trusted_comment(signature.value(), PublicKey{});
  // The manifest's own fields are parsed only when the manifest is accepted.
  auto manifest = parse_manifest(text);
  if (manifest.ok()) {
    (void)parse_version(manifest->version);
    (void)parse_signature(manifest->signature);
  }
  return 0;
}
