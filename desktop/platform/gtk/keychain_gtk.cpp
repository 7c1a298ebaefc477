// The keychain on the Secret Service (libsecret).
//   pkg-config --cflags --libs libsecret-1
//
// Items are generic secrets of our own schema with the attributes "service" and "account", stored as UTF-8
// text ("text/plain") in the default collection. The synchronous calls are used on purpose: each runs on
// a thread of the caller's choosing with a main context of its own, and may block as long as the service
// does.
#include <libsecret/secret.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/keychain.hpp"

namespace larkspin::platform::gtk {

namespace {

const SecretSchema* schema() {
  static const SecretSchema value = {"app.tidewren.desktop.Secret",
                                     SECRET_SCHEMA_NONE,
                                     {
                                         {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                         {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                     },
                                     0,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr,
                                     nullptr};
  return &value;
}

// Takes the error's text and frees it.
std::string take_message(GError* error) {
  std::string text = error->message != nullptr ? error->message : "unknown keychain error";
  g_error_free(error);
  return text;
}

// UTF-8 throughout; NUL bytes are allowed (g_utf8_validate_len refuses them, so each run between them is
// checked on its own).
bool is_utf8_text(const char* data, std::size_t length) {
  std::size_t start = 0;
  while (start <= length) {
    const void* nul = std::memchr(data + start, '\0', length - start);
    std::size_t end =
        nul != nullptr ? static_cast<std::size_t>(static_cast<const char*>(nul) - data) : length;
    if (end > start && !g_utf8_validate_len(data + start, end - start, nullptr)) return false;
    start = end + 1;
  }
  return true;
}

class SecretServiceKeychain final : public Keychain {
 public:
  KeychainAnswer get(const std::string& service, const std::string& account) override {
    GError* error = nullptr;
    SecretValue* value = secret_password_lookup_binary_sync(
        schema(), nullptr, &error, "service", service.c_str(), "account", account.c_str(), nullptr);
    if (error != nullptr) {
      if (value != nullptr) secret_value_unref(value);
      return KeychainAnswer::failed(take_message(error));
    }
    if (value == nullptr) return KeychainAnswer::no_such_item();
    gsize length = 0;
    const gchar* data = secret_value_get(value, &length);
    KeychainAnswer answer = is_utf8_text(data, length)
                                ? KeychainAnswer::ok(std::string(data, length))
                                : KeychainAnswer::failed("the stored secret is not UTF-8 text");
    secret_value_unref(value);
    return answer;
  }

  KeychainAnswer set(const std::string& service, const std::string& account,
                     const std::string& value) override {
    SecretValue* secret = secret_value_new(value.data(), static_cast<gssize>(value.size()), "text/plain");
    std::string label = "Tidewren sign-in (" + account + ")";
    GError* error = nullptr;
    gboolean stored = secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.c_str(),
                                                        secret, nullptr, &error, "service", service.c_str(),
                                                        "account", account.c_str(), nullptr);
    secret_value_unref(secret);
    if (error != nullptr) return KeychainAnswer::failed(take_message(error));
    if (!stored) return KeychainAnswer::failed("the keychain did not store the secret");
    return KeychainAnswer::ok();
  }

  KeychainAnswer remove(const std::string& service, const std::string& account) override {
    GError* error = nullptr;
    gboolean removed = secret_password_clear_sync(schema(), nullptr, &error, "service", service.c_str(),
                                                  "account", account.c_str(), nullptr);
    if (error != nullptr) return KeychainAnswer::failed(take_message(error));
    return removed ? KeychainAnswer::ok() : KeychainAnswer::no_such_item();
  }
};

}  // namespace

std::shared_ptr<Keychain> make_secret_service_keychain() { return std::make_shared<SecretServiceKeychain>(); }

}  // namespace larkspin::platform::gtk
