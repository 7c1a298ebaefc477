// What an updater knows, shared by the updater and every release it found. Internal to the updater.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "update/minisign.hpp"
#include "update/updater.hpp"
#include "update/version.hpp"

namespace larkspin::desktop::update::detail {

using RenameFunction = std::function<int(const std::string& from, const std::string& to, bool exchange)>;

struct Config {
  UpdaterSettings settings;
  std::vector<std::string> endpoints;
  std::string pubkey_text;
  std::chrono::milliseconds timeout{20000};
  std::chrono::milliseconds download_limit{DOWNLOAD_TIME_LIMIT};
  std::vector<std::pair<std::string, std::string>> headers;
  std::string ca_file;
  std::string app_dir;          // empty until build(): the running executable's directory
  std::string executable_name;  // empty until build(): the running executable's file name
  RestartFunction restart;      // empty: re-execute the process
  RenameFunction rename;        // empty: rename(2) / renameat2(2)

  // Filled in by build().
  PublicKey key;
  Version current;
};

// An error whose diagnostic is kind + "(" + message + ")".
Error make_error(ErrorKind kind, std::string message);

}  // namespace larkspin::desktop::update::detail
