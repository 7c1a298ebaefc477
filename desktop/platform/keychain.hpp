// The keychain role: one generic secret per (service, account) in the user's keychain.
//
// A backend implements Keychain (the Secret Service one in platform/gtk/keychain_gtk.cpp, an in-memory one in
// platform/fake/keychain_fake.hpp). Every method may be called from any thread, several at once, and may
// block the calling thread for as long as the keychain takes, or for good; callers that must not wait run it
// on a thread of its own. A backend sets itself up on its first call.
#pragma once

#include <memory>
#include <string>

namespace larkspin::platform {

enum class KeychainOutcome {
  Ok,          // the call did what it was asked (a read: `text` is the secret)
  NoSuchItem,  // there is no item for (service, account); told apart from every other failure
  Failed,      // any other failure: no keychain, locked, refused, not valid UTF-8 ...; `text` says why
};

struct KeychainAnswer {
  KeychainOutcome outcome = KeychainOutcome::Failed;
  std::string text;  // the secret (a successful read), the reason (Failed), else empty

  static KeychainAnswer ok(std::string value = {}) { return {KeychainOutcome::Ok, std::move(value)}; }
  static KeychainAnswer no_such_item() { return {KeychainOutcome::NoSuchItem, {}}; }
  static KeychainAnswer failed(std::string reason) { return {KeychainOutcome::Failed, std::move(reason)}; }
};

class Keychain {
 public:
  virtual ~Keychain() = default;

  // The secret of the item (service, account) as UTF-8 text: Ok with the text, NoSuchItem, or Failed (also
  // when the stored data is not valid UTF-8).
  virtual KeychainAnswer get(const std::string& service, const std::string& account) = 0;
  // Creates the item or replaces its secret: Ok or Failed.
  virtual KeychainAnswer set(const std::string& service, const std::string& account,
                             const std::string& value) = 0;
  // Removes the item: Ok, NoSuchItem when there was none, or Failed.
  virtual KeychainAnswer remove(const std::string& service, const std::string& account) = 0;
};

namespace gtk {
// The keychain on the Secret Service of the session bus (libsecret): items of the schema
// "app.tidewren.desktop.Secret" with the attributes "service" and "account", in the default collection.
std::shared_ptr<Keychain> make_secret_service_keychain();
}  // namespace gtk

}  // namespace larkspin::platform
