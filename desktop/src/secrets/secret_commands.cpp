#include "secrets/secret_commands.hpp"

#include <exception>
#include <memory>

#include "log/log.hpp"
#include "secrets/secret_store.hpp"

namespace larkspin::desktop {

namespace {

// Runs one blocking body; a body that breaks off is answered "secret: " + why, and then the keychain
// notice is skipped. Otherwise the notice comes first, so the page hears of the switch before the answer.
template <typename Body>
CommandAnswer run_secret_body(Shell& shell, const EventEmitter& emit, Body body) {
  std::shared_ptr<SecretStore> store = shell.secrets;
  std::string account = shell.account;
  CommandAnswer answer = answer_value(nullptr);
  try {
    answer = body(*store, account);
  } catch (const std::exception& error) {
    return answer_error("secret: " + std::string(error.what()));
  } catch (...) {
    return answer_error("secret: task failed");
  }
  notify_keychain_down(shell, emit);
  return answer;
}

}  // namespace

void notify_keychain_down(Shell& shell, const EventEmitter& emit) {
  SecretStore& store = *shell.secrets;
  if (!store.degraded.load(std::memory_order_acquire)) return;
  if (store.down_notified.exchange(true)) return;
  log_line("keychain unavailable: session kept in memory for this run");
  if (emit) {
    try {
      emit(SECRET_DOWN_EVENT, nlohmann::json::object());
    } catch (...) {
      // The page may be gone; the notice is not repeated.
    }
  }
}

CommandAnswer secret_get(Shell& shell, const EventEmitter& emit) {
  return run_secret_body(shell, emit, [](SecretStore& store, const std::string& account) {
    std::optional<std::string> value = secret_get_blocking(store, account);
    return answer_value(value ? nlohmann::json(*value) : nlohmann::json(nullptr));
  });
}

CommandAnswer secret_set(Shell& shell, const EventEmitter& emit, const std::string& value) {
  return run_secret_body(shell, emit, [&value](SecretStore& store, const std::string& account) {
    if (auto stored = secret_set_blocking(store, account, value); !stored) {
      return answer_error(std::string(secret_error_text(stored.error())));
    }
    return answer_value(nullptr);
  });
}

CommandAnswer secret_delete(Shell& shell, const EventEmitter& emit) {
  return run_secret_body(shell, emit, [](SecretStore& store, const std::string& account) {
    secret_delete_blocking(store, account);
    return answer_value(nullptr);
  });
}

}  // namespace larkspin::desktop
