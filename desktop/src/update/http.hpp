// One HTTPS GET on libsoup, with the system's trust store and the system's proxy settings (those of the
// environment among them).
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "larkspin/core/result.hpp"

namespace larkspin::desktop::update {

struct HttpRequest {
  std::string url;
  std::vector<std::pair<std::string, std::string>> headers;
  std::chrono::milliseconds timeout{20000};
  // true: the time-out bounds the whole request; false: it bounds connecting and any stall of the body,
  // so a large download over a slow link is not cut off while data keeps arriving.
  bool whole_request_timeout = true;
  // With whole_request_timeout false: the most the whole transfer may take, however steadily data arrives
  // (zero: no such limit).
  std::chrono::milliseconds transfer_limit{0};
  std::string ca_file;  // empty: the system's store
  std::string user_agent;
};

struct HttpResponse {
  long status = 0;
  std::string body;
};

// The response, whatever its status; the error is a generic text for the failure (no address). The address
// is refused unless is_update_address allows it. Redirects are followed, to https addresses only, at most
// five. Runs on the calling thread's own main context.
core::Result<HttpResponse, std::string> http_get(const HttpRequest& request);

// Whether the updater may ask this address: an https one, or plain http to this machine's loopback
// address (a local update server, such as the substitute server of the demo and the tests).
bool is_update_address(std::string_view url);

// Whether the address is plain http (to be asked only when is_update_address allows it).
bool is_plain_http(std::string_view url);

// "404 Not Found"-style text of a status: the code and its standard reason phrase (the code alone when
// the code has none).
std::string status_text(long status);

}  // namespace larkspin::desktop::update
