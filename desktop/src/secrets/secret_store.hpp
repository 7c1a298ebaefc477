// The keychain store's operations. Each keychain call runs on a fresh detached thread named "blocking-call"
// and is waited for at most the store's time-out; the first call that fails or does not answer switches the
// store to its in-memory map for the rest of the process. A call that never answers is left behind.
//
// The three *_blocking bodies block the calling thread for up to the time-out; run them off the main thread.
// None of them logs anything.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "state/state.hpp"

namespace larkspin::desktop {

// Why a keychain call produced no answer.
enum class BlockingCallError {
  TimedOut,     // no answer before the deadline
  Panicked,     // the worker ended without an answer (its call broke off, or the answer was dropped)
  Unavailable,  // the worker thread could not be started
};

// The variant's name: "TimedOut", "Panicked" or "Unavailable".
std::string_view blocking_call_error_fmt(BlockingCallError error);

// The only error of a secret body.
enum class SecretError {
  Empty,    // 0 bytes
  TooLong,  // more than MAX_SECRET_BYTES bytes of UTF-8
};

inline constexpr std::size_t MAX_SECRET_BYTES = 4096;

// "secret: empty" or "secret: too long".
std::string_view secret_error_text(SecretError error);

// The value's length check: 1 to MAX_SECRET_BYTES bytes.
core::Result<core::Done, SecretError> check_secret(std::string_view value);

// The secret stored for `account`, or nothing. Never fails: after a keychain failure the map answers.
std::optional<std::string> secret_get_blocking(SecretStore& store, const std::string& account);

// Stores `value` for `account`. Fails only on the length check (and then touches nothing); a keychain
// failure still answers success.
core::Result<core::Done, SecretError> secret_set_blocking(SecretStore& store, const std::string& account,
                                                          const std::string& value);

// Forgets the secret of `account`. Never fails.
void secret_delete_blocking(SecretStore& store, const std::string& account);

}  // namespace larkspin::desktop
