/*
 * Performs a GET with libsoup and blocks the calling thread until there is an answer, a failure or
 * a time-out. http_get checks the address, sets up a private main context, then starts an
 * asynchronous send for each hop and turns that context until on_sent reports through the shared
 * Exchange; on_deadline can cancel the send through the same structure. Redirects are a loop
 * inside http_get, and each new address is checked before it is asked. Failures of the exchange
 * leave as fixed texts picked by failure_text.
 */
#include "update/http.hpp"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <utility>

#include "larkspin/core/config.hpp"

namespace larkspin::desktop::update {

namespace {

constexpr int MAX_REDIRECTS = 5;

// The generic texts of the failures; never the address or the system's own wording, which may name it.
constexpr const char* CONNECT_FAILED = "Couldn't connect to server";
constexpr const char* RESOLVE_FAILED = "Couldn't resolve host name";
constexpr const char* TIMED_OUT = "Timeout was reached";
constexpr const char* PEER_NOT_TRUSTED = "SSL peer certificate or SSH remote key was not OK";
constexpr const char* TLS_FAILED = "SSL connect error";
constexpr const char* CA_FILE_UNUSABLE = "Problem with the SSL CA cert (path? access rights?)";
constexpr const char* NOT_HTTPS = "Unsupported protocol";
constexpr const char* TOO_MANY_REDIRECTS = "Number of redirects hit maximum amount";
constexpr const char* RECEIVE_FAILED = "Failure when receiving data from the peer";

template <typename T>
struct GObjectDeleter {
  void operator()(T* object) const { g_object_unref(object); }
};
template <typename T>
using Owned = std::unique_ptr<T, GObjectDeleter<T>>;

struct ErrorDeleter {
  void operator()(GError* error) const { g_error_free(error); }
};
struct BytesDeleter {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};
struct UriDeleter {
  void operator()(GUri* uri) const { g_uri_unref(uri); }
};

// The flag is tested first because the deadline works by cancelling: the send then ends with a
// "cancelled" error, which would otherwise fall through to the generic receive failure. The error
// must not be null unless timed_out is set.
std::string failure_text(const GError* error, bool timed_out) {
  if (timed_out || g_error_matches(error, G_IO_ERROR, G_IO_ERROR_TIMED_OUT)) return TIMED_OUT;
  if (error->domain == G_RESOLVER_ERROR) return RESOLVE_FAILED;
  if (error->domain == G_TLS_ERROR) {
    // Only a rejected certificate is reported as a peer that is not trusted; a failed handshake,
    // for example, gets the general TLS text.
    return error->code == G_TLS_ERROR_BAD_CERTIFICATE ? PEER_NOT_TRUSTED : TLS_FAILED;
  }
  if (error->domain == G_IO_ERROR) {
    // Proxy failures count as failures to connect, because the server itself was not reached.
    switch (error->code) {
      case G_IO_ERROR_CONNECTION_REFUSED:
      case G_IO_ERROR_HOST_UNREACHABLE:
      case G_IO_ERROR_NETWORK_UNREACHABLE:
      case G_IO_ERROR_PROXY_FAILED:
      case G_IO_ERROR_PROXY_NOT_ALLOWED:
      case G_IO_ERROR_PROXY_AUTH_FAILED:
      case G_IO_ERROR_PROXY_NEED_AUTH:
        return CONNECT_FAILED;
      case G_IO_ERROR_NOT_SUPPORTED:
        return TLS_FAILED;  // no TLS backend
      default:
        break;
    }
  }
  return RECEIVE_FAILED;
}

bool is_https(GUri* uri) { return g_ascii_strcasecmp(g_uri_get_scheme(uri), "https") == 0; }

// False for a missing host. An IPv6 host such as ::1 is passed on as [::1]; a name without a colon
// is passed on unchanged.
bool is_loopback_http(GUri* uri) {
  if (g_ascii_strcasecmp(g_uri_get_scheme(uri), "http") != 0) return false;
  const char* host = g_uri_get_host(uri);
  if (host == nullptr) return false;
  std::string name(host);
  // GUri gives an IPv6 literal without its brackets.
  if (name.find(':') != std::string::npos) name = "[" + name + "]";
  return core::is_loopback_host(name);
}

// Null when the text does not parse. The copy into a std::string supplies the terminating zero
// that a string_view need not have.
std::unique_ptr<GUri, UriDeleter> parse_uri(std::string_view text) {
  return std::unique_ptr<GUri, UriDeleter>(
      g_uri_parse(std::string(text).c_str(), GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr));
}

// Other 3xx answers, such as 304, are not followed and reach the caller as ordinary responses.
bool is_followed_redirect(guint status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// One request on the calling thread's own main context, so nothing of it ever runs on the application's
// loop; `deadline` cancels it (a time-out) when it fires first.
struct Exchange {
  GMainContext* context;
  GCancellable* cancellable;
  bool done = false;
  bool timed_out = false;
  GBytes* body = nullptr;
  GError* error = nullptr;
};

// Runs inside http_get's own loop on the same thread, so Exchange needs no lock. The finish call
// either returns the body or sets the error, and http_get takes ownership of whichever it gets.
void on_sent(GObject* source, GAsyncResult* result, gpointer data) {
  auto* exchange = static_cast<Exchange*>(data);
  exchange->body = soup_session_send_and_read_finish(SOUP_SESSION(source), result, &exchange->error);
  exchange->done = true;
  g_main_context_wakeup(exchange->context);
}

gboolean on_deadline(gpointer data) {
  auto* exchange = static_cast<Exchange*>(data);
  exchange->timed_out = true;
  g_cancellable_cancel(exchange->cancellable);
  // Fires once. Removing the source from the context leaves http_get's own reference in place,
  // which drop_deadline gives up later.
  return G_SOURCE_REMOVE;
}

// Pushes a fresh main context as the thread's default for as long as it lives.
class OwnContext {
 public:
  // GIO completes an asynchronous call on the context that was the thread's default when the call
  // was started. Pushing this one first is what makes on_sent run where http_get is waiting.
  OwnContext() : m_context(g_main_context_new()) { g_main_context_push_thread_default(m_context); }
  ~OwnContext() {
    g_main_context_pop_thread_default(m_context);
    g_main_context_unref(m_context);
  }
  OwnContext(const OwnContext&) = delete;
  OwnContext& operator=(const OwnContext&) = delete;
  GMainContext* get() const { return m_context; }

 private:
  GMainContext* m_context;
};

}  // namespace

bool is_update_address(std::string_view url) {
  std::unique_ptr<GUri, UriDeleter> uri = parse_uri(url);
  return uri && (is_https(uri.get()) || is_loopback_http(uri.get()));
}

bool is_plain_http(std::string_view url) {
  std::unique_ptr<GUri, UriDeleter> uri = parse_uri(url);
  return uri && g_ascii_strcasecmp(g_uri_get_scheme(uri.get()), "http") == 0;
}

core::Result<HttpResponse, std::string> http_get(const HttpRequest& request) {
  std::unique_ptr<GUri, UriDeleter> uri = parse_uri(request.url);
  if (!uri) return core::fail(std::string("URL using bad/illegal format or missing URL"));
  if (!is_https(uri.get()) && !is_loopback_http(uri.get())) return core::fail(std::string(NOT_HTTPS));

  // Declared before the session and the messages, so it is destroyed after them and they are
  // released while this context is still the thread's default.
  OwnContext context;
  long limit_ms = static_cast<long>(request.timeout.count());
  // The session's own time-out is in whole seconds and bounds every wait for the peer: connecting, and
  // any stall of the answer (less than one byte in that time).
  guint stall_s = static_cast<guint>(std::max(1L, (limit_ms + 999) / 1000));
  // The limit is rounded up to whole seconds and is at least one: 20000 ms gives 20, 1500 ms gives
  // 2 (2499 / 1000), and 0 gives 1, since libsoup takes zero to mean no time-out.
  Owned<SoupSession> session(soup_session_new_with_options("timeout", stall_s, nullptr));
  if (!request.user_agent.empty()) soup_session_set_user_agent(session.get(), request.user_agent.c_str());
  if (!request.ca_file.empty()) {
    GError* error = nullptr;
    Owned<GTlsDatabase> trusted(g_tls_file_database_new(request.ca_file.c_str(), &error));
    if (!trusted) {
      g_clear_error(&error);
      return core::fail(std::string(CA_FILE_UNUSABLE));
    }
    // This database replaces the system's store for the session and does not add to it. The
    // session holds its own reference, so the local one may end with this block.
    soup_session_set_tls_database(session.get(), trusted.get());
  }

  Owned<GCancellable> cancellable(g_cancellable_new());
  Exchange exchange{context.get(), cancellable.get()};
  // The whole request, or the whole transfer of a download, within its limit.
  long deadline_ms =
      request.whole_request_timeout ? limit_ms : static_cast<long>(request.transfer_limit.count());
  // Made once before the loop, so all redirects share one limit and a new hop does not start it
  // again.
  GSource* deadline = nullptr;
  // With whole_request_timeout the default limit of 20000 ms applies here. A download whose
  // transfer_limit is zero gets no deadline and is bounded by the session's stall time-out alone.
  if (deadline_ms > 0) {
    deadline = g_timeout_source_new(static_cast<guint>(deadline_ms));
    g_source_set_callback(deadline, on_deadline, &exchange, nullptr);
    g_source_attach(deadline, context.get());
  }
  // Called on each way out from here on, because the source holds a pointer to the local exchange.
  // Destroying detaches it from the context and the unref gives up this function's reference.
  auto drop_deadline = [&] {
    if (deadline != nullptr) {
      g_source_destroy(deadline);
      g_source_unref(deadline);
      deadline = nullptr;
    }
  };

  HttpResponse response;
  // At most six requests are sent: redirects is 5 when the sixth answer arrives, and another
  // redirect there is an error.
  for (int redirects = 0;; ++redirects) {
    Owned<SoupMessage> message(soup_message_new_from_uri(SOUP_METHOD_GET, uri.get()));
    // Redirects are followed here, to https addresses only.
    soup_message_add_flags(message.get(), SOUP_MESSAGE_NO_REDIRECT);
    SoupMessageHeaders* headers = soup_message_get_request_headers(message.get());
    for (const auto& [name, value] : request.headers)
      soup_message_headers_append(headers, name.c_str(), value.c_str());

    // Reset because the structure is reused for each hop. timed_out is left alone, as the deadline
    // covers the hops together.
    exchange.done = false;
    // The callback writes into a local, so this function must not return before it has run. A
    // cancelled send also ends in on_sent, with an error, so the wait below ends after a time-out
    // too.
    soup_session_send_and_read_async(session.get(), message.get(), G_PRIORITY_DEFAULT, cancellable.get(),
                                     on_sent, &exchange);
    while (!exchange.done) g_main_context_iteration(context.get(), TRUE);
    // Takes ownership and leaves null behind, so the next hop does not find the body of this one.
    std::unique_ptr<GBytes, BytesDeleter> body(std::exchange(exchange.body, nullptr));
    if (exchange.error != nullptr) {
      std::unique_ptr<GError, ErrorDeleter> error(std::exchange(exchange.error, nullptr));
      drop_deadline();
      return core::fail(failure_text(error.get(), exchange.timed_out));
    }

    guint status = soup_message_get_status(message.get());
    const char* location =
        soup_message_headers_get_one(soup_message_get_response_headers(message.get()), "Location");
    // A redirect status without a Location header is returned as the final answer.
    if (is_followed_redirect(status) && location != nullptr) {
      if (redirects == MAX_REDIRECTS) {
        drop_deadline();
        return core::fail(std::string(TOO_MANY_REDIRECTS));
      }
      // Location may be relative, such as "../file", so it is resolved against the address just
      // asked.
      std::unique_ptr<GUri, UriDeleter> next(
          g_uri_parse_relative(uri.get(), location, GUriFlags(SOUP_HTTP_URI_FLAGS), nullptr));
      // Stricter than the check at the start: plain http to the loopback may begin a request but
      // cannot be the target of a redirect.
      if (!next || !is_https(next.get())) {
        drop_deadline();
        return core::fail(std::string(NOT_HTTPS));
      }
      uri = std::move(next);
      continue;
    }
    response.status = static_cast<long>(status);
    gsize size = 0;
    // GLib may give a null pointer for an empty body; the response body then stays empty.
    const void* data = body ? g_bytes_get_data(body.get(), &size) : nullptr;
    if (data != nullptr) response.body.assign(static_cast<const char*>(data), size);
    break;
  }
  drop_deadline();
  return response;
}

std::string status_text(long status) {
  struct Phrase {
    long code;
    const char* text;
  };
  static constexpr Phrase phrases[] = {
      {100, "Continue"},
      {101, "Switching Protocols"},
      {200, "OK"},
      {201, "Created"},
      {202, "Accepted"},
      {203, "Non Authoritative Information"},
      {204, "No Content"},
      {205, "Reset Content"},
      {206, "Partial Content"},
      {300, "Multiple Choices"},
      {301, "Moved Permanently"},
      {302, "Found"},
      {303, "See Other"},
      {304, "Not Modified"},
      {305, "Use Proxy"},
      {307, "Temporary Redirect"},
      {308, "Permanent Redirect"},
      {400, "Bad Request"},
      {401, "Unauthorized"},
      {402, "Payment Required"},
      {403, "Forbidden"},
      {404, "Not Found"},
      {405, "Method Not Allowed"},
      {406, "Not Acceptable"},
      {407, "Proxy Authentication Required"},
      {408, "Request Timeout"},
      {409, "Conflict"},
      {410, "Gone"},
      {411, "Length Required"},
      {412, "Precondition Failed"},
      {413, "Payload Too Large"},
      {414, "URI Too Long"},
      {415, "Unsupported Media Type"},
      {416, "Range Not Satisfiable"},
      {417, "Expectation Failed"},
      {418, "I'm a teapot"},
      {421, "Misdirected Request"},
      {422, "Unprocessable Entity"},
      {423, "Locked"},
      {424, "Failed Dependency"},
      {426, "Upgrade Required"},
      {428, "Precondition Required"},
      {429, "Too Many Requests"},
      {431, "Request Header Fields Too Large"},
      {451, "Unavailable For Legal Reasons"},
      {500, "Internal Server Error"},
      {501, "Not Implemented"},
      {502, "Bad Gateway"},
      {503, "Service Unavailable"},
      {504, "Gateway Timeout"},
      {505, "HTTP Version Not Supported"},
      {506, "Variant Also Negotiates"},
      {507, "Insufficient Storage"},
      {508, "Loop Detected"},
      {510, "Not Extended"},
      {511, "Network Authentication Required"},
  };
  // A code left out of the table, such as 306, falls through the search and comes back as "306".
  for (const Phrase& phrase : phrases) {
    if (phrase.code == status) return std::to_string(status) + " " + phrase.text;
  }
  return std::to_string(status);
}

}  // namespace larkspin::desktop::update
