// An in-memory keychain for the shell's unit tests. It keeps real items, records every call, and can be
// switched to fail, to throw, or to block each call until unblock() (a keychain that stopped answering).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "platform/keychain.hpp"

namespace larkspin::platform::fake {

class FakeKeychain final : public Keychain {
 public:
  enum class Mode {
    Answer,  // keeps and answers items
    Fail,    // every call answers Failed with `failure_text`
    Throw,   // every call throws (a call that breaks off)
    Block,   // every call waits until unblock(), then answers as in Answer mode
  };

  KeychainAnswer get(const std::string& service, const std::string& account) override;
  KeychainAnswer set(const std::string& service, const std::string& account,
                     const std::string& value) override;
  KeychainAnswer remove(const std::string& service, const std::string& account) override;

  void set_mode(Mode mode);
  // Lets every blocked call and every later one through (the mode becomes Answer).
  void unblock();

  // Items as (service, account) -> secret.
  std::map<std::pair<std::string, std::string>, std::string> items();
  void put_item(const std::string& service, const std::string& account, const std::string& value);
  // Each call as "get <account>", "set <account>" or "remove <account>", in the order they began.
  std::vector<std::string> calls();
  // How many calls are waiting in Block mode right now.
  std::size_t blocked_now();

  std::string failure_text = "the keychain refused";

 private:
  // Records the call and, in Block mode, waits; returns the mode to answer in.
  Mode begin(std::string call);

  std::mutex m_mutex;
  std::condition_variable m_wake;
  Mode m_mode = Mode::Answer;
  std::size_t m_blocked = 0;
  std::map<std::pair<std::string, std::string>, std::string> m_items;
  std::vector<std::string> m_calls;
};

}  // namespace larkspin::platform::fake
