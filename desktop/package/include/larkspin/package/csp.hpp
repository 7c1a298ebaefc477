// The page's content-security policy and its served form.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace larkspin::package {

// The configured policy. Frames may show the chat server's files (the file viewer's PDF and HTML previews),
// from the same server sources images may come from; fonts and styles come only from the page itself, which
// embeds its fonts.
inline constexpr std::string_view CONTENT_SECURITY_POLICY =
    "default-src 'self'; "
    "script-src 'self'; "
    "style-src 'self' 'unsafe-inline'; "
    "font-src 'self' data:; "
    "img-src 'self' data: blob: https: http://127.0.0.1:* http://localhost:*; "
    "media-src 'self' data: blob: https: http://127.0.0.1:* http://localhost:*; "
    "connect-src 'self' ipc: http://ipc.localhost https: wss: http://127.0.0.1:* ws://127.0.0.1:* "
    "http://localhost:* ws://localhost:*; "
    "frame-src 'self' https: http://127.0.0.1:* http://localhost:*; "
    "object-src 'none'; "
    "base-uri 'self'; "
    "form-action 'none'; "
    "frame-ancestors 'none'";

// The policy as served with an HTML document: `policy` split into directives at ";" and each directive into
// its name and sources at white space; `script_hashes` appended to the sources of script-src, which keeps
// "'self'" first (inserting it when missing, and adding the directive when there is none); the directives
// written back with single spaces, joined by "; ". Empty directives are dropped.
std::string policy_with_script_hashes(std::string_view policy,
                                      std::span<const std::string_view> script_hashes);

}  // namespace larkspin::package
