// The release manifest the update server publishes for one platform (format: README.md beside this file).
#pragma once

#include <string>
#include <string_view>

#include "larkspin/core/result.hpp"

namespace larkspin::desktop::update {

struct Manifest {
  std::string version;    // semantic version text, as published
  std::string notes;      // release notes; empty when absent
  std::string pub_date;   // RFC 3339 date-time text, as published; empty when absent
  std::string url;        // https address of the release archive
  std::string signature;  // base64 of the archive's minisign signature file
};

// Reads the manifest from the response body. The error names what is wrong (never the body itself).
core::Result<Manifest, std::string> parse_manifest(std::string_view json);

}  // namespace larkspin::desktop::update
