/*
 * Answers keychain calls from an in-memory map while a test chooses how those calls behave. Reads,
 * writes and removals first pass through begin, which records the call and applies the current
 * mode, then lock the mutex again to touch the items. That mutex also guards the mode, the call
 * list and the blocked count, so a test thread can look at or release a call that is stuck on
 * another thread.
 */
#include "platform/fake/keychain_fake.hpp"

#include <stdexcept>

namespace larkspin::platform::fake {

FakeKeychain::Mode FakeKeychain::begin(std::string call) {
  std::unique_lock<std::mutex> lock(m_mutex);
  m_calls.push_back(std::move(call));
  if (m_mode == Mode::Block) {
    ++m_blocked;
    // Waiting gives up the mutex, so set_mode, calls and blocked_now still work meanwhile. A call
    // woken by a switch to Fail or Throw takes on that mode.
    m_wake.wait(lock, [this] { return m_mode != Mode::Block; });
    --m_blocked;
  }
  if (m_mode == Mode::Throw) throw std::runtime_error("the fake keychain broke off");
  return m_mode;
}

KeychainAnswer FakeKeychain::get(const std::string& service, const std::string& account) {
  if (begin("get " + account) == Mode::Fail) return KeychainAnswer::failed(failure_text);
  std::lock_guard<std::mutex> guard(m_mutex);
  auto found = m_items.find({service, account});
  if (found == m_items.end()) return KeychainAnswer::no_such_item();
  return KeychainAnswer::ok(found->second);
}

KeychainAnswer FakeKeychain::set(const std::string& service, const std::string& account,
                                 const std::string& value) {
  if (begin("set " + account) == Mode::Fail) return KeychainAnswer::failed(failure_text);
  std::lock_guard<std::mutex> guard(m_mutex);
  m_items[{service, account}] = value;
  return KeychainAnswer::ok();
}

KeychainAnswer FakeKeychain::remove(const std::string& service, const std::string& account) {
  if (begin("remove " + account) == Mode::Fail) return KeychainAnswer::failed(failure_text);
  std::lock_guard<std::mutex> guard(m_mutex);
  // Removing an absent item changes nothing and answers no_such_item, as get does.
  if (m_items.erase({service, account}) == 0) return KeychainAnswer::no_such_item();
  return KeychainAnswer::ok();
}

void FakeKeychain::set_mode(Mode mode) {
  {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_mode = mode;
  }
  // Wakes every waiter, since several calls can be blocked at once.
  m_wake.notify_all();
}

void FakeKeychain::unblock() { set_mode(Mode::Answer); }

std::map<std::pair<std::string, std::string>, std::string> FakeKeychain::items() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_items;
}

void FakeKeychain::put_item(const std::string& service, const std::string& account,
                            const std::string& value) {
  std::lock_guard<std::mutex> guard(m_mutex);
  m_items[{service, account}] = value;
}

std::vector<std::string> FakeKeychain::calls() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_calls;
}

std::size_t FakeKeychain::blocked_now() {
  std::lock_guard<std::mutex> guard(m_mutex);
  return m_blocked;
}

}  // namespace larkspin::platform::fake
