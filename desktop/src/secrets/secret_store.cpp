/*
 * Keeps one secret per account in the system keychain, with an in-memory map to fall back on. Each
 * keychain call goes to a worker thread that sends its answer through a shared channel, while the
 * caller waits up to a deadline. The answer becomes a CallOutcome, and a Failure sets the store's
 * degraded flag, which nothing here clears. Writes and deletes change the map before they try the
 * keychain, so the map already holds this run's changes when the switch comes.
 */
#include "secrets/secret_store.hpp"

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <utility>
#include <variant>

#include "tasks/runtime.hpp"

namespace larkspin::desktop {

namespace {

// A one-shot answer channel between one waiting caller and one worker thread.
struct Channel {
  // Leaves Waiting once: the first result stays and later ones are ignored.
  enum class State { Waiting, Answered, Panicked, Closed };
  std::mutex mutex;
  std::condition_variable ready;
  State state = State::Waiting;
  platform::KeychainAnswer answer;
};

// The worker's end. Dropped without an answer, it closes the channel, so the caller stops waiting.
class Sender {
 public:
  explicit Sender(std::shared_ptr<Channel> channel) : m_channel(std::move(channel)) {}
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender&&) = delete;
  // After a send or a move m_channel is empty and this does nothing; otherwise the caller learns
  // that no answer will come.
  ~Sender() { finish(Channel::State::Closed, {}); }

  void send(platform::KeychainAnswer answer) { finish(Channel::State::Answered, std::move(answer)); }
  void send_panic() { finish(Channel::State::Panicked, {}); }

 private:
  // A caller that already left never reads what is put here; the channel goes with the last of the two.
  void finish(Channel::State state, platform::KeychainAnswer answer) {
    if (!m_channel) return;
    {
      std::lock_guard<std::mutex> guard(m_channel->mutex);
      if (m_channel->state == Channel::State::Waiting) {
        m_channel->state = state;
        m_channel->answer = std::move(answer);
      }
    }
    m_channel->ready.notify_all();
    m_channel.reset();
  }

  std::shared_ptr<Channel> m_channel;
};

enum class Operation { Get, Set, Delete };

// The outcome of one keychain call as the store sees it.
struct CallOutcome {
  enum class Kind { Found, Absent, Done, Failure };
  Kind kind = Kind::Failure;
  std::string value;   // Found: the secret
  std::string reason;  // Failure: why (kept out of every log)
};

// The body of each worker thread: one keychain call, its answer sent back; a call that breaks off is sent
// as a panic report. A failed send (nobody waits any more) is ignored.
void keychain_thread(Operation operation, const std::shared_ptr<platform::Keychain>& keychain,
                     const std::string& service, const std::string& account, const std::string& value,
                     Sender& sender) {
  try {
    // A missing keychain is answered like a failing one, which moves the store to its map.
    if (!keychain) {
      sender.send(platform::KeychainAnswer::failed("no keychain on this system"));
      return;
    }
    switch (operation) {
      case Operation::Get:
        sender.send(keychain->get(service, account));
        return;
      case Operation::Set:
        sender.send(keychain->set(service, account, value));
        return;
      case Operation::Delete:
        sender.send(keychain->remove(service, account));
        return;
    }
  } catch (...) {
    sender.send_panic();
  }
}

// Takes everything by value, so the thread needs nothing from a caller that has given up. The
// sender dies with this call, which closes the channel if no answer was sent.
void keychain_get_thread(std::shared_ptr<platform::Keychain> keychain, std::string service,
                         std::string account, Sender sender) {
  keychain_thread(Operation::Get, keychain, service, account, {}, sender);
}

void keychain_set_thread(std::shared_ptr<platform::Keychain> keychain, std::string service,
                         std::string account, std::string value, Sender sender) {
  keychain_thread(Operation::Set, keychain, service, account, value, sender);
}

void keychain_delete_thread(std::shared_ptr<platform::Keychain> keychain, std::string service,
                            std::string account, Sender sender) {
  keychain_thread(Operation::Delete, keychain, service, account, {}, sender);
}

CallOutcome failure(std::string reason) {
  return CallOutcome{CallOutcome::Kind::Failure, {}, std::move(reason)};
}

CallOutcome failure(BlockingCallError error, const SecretStore& store) {
  if (error == BlockingCallError::TimedOut) {
    // Whole seconds, rounded down: a time-out of 2500 ms reads as 2s.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(store.timeout).count();
    return failure("keychain did not answer within " + std::to_string(seconds) + "s");
  }
  return failure("keychain call failed: " + std::string(blocking_call_error_fmt(error)));
}

// One keychain call on a fresh detached thread, waited for until now + the store's time-out. The thread is
// never joined: one whose call never returns stays blocked, holding only its own copies.
CallOutcome keychain_call(SecretStore& store, Operation operation, const std::string& account,
                          const std::string& value) {
  auto channel = std::make_shared<Channel>();
  // Taken before the thread starts, so a slow start uses up the same time-out; the steady clock is
  // not moved by changes to the system time.
  auto deadline = std::chrono::steady_clock::now() + store.timeout;
  // std::function needs a copyable callable and Sender can only be moved, so the closures share it
  // through a pointer and move it out when they run.
  auto sender = std::make_shared<Sender>(channel);
  std::function<void()> work;
  switch (operation) {
    case Operation::Get:
      work = [keychain = store.keychain, service = store.service, account, sender]() mutable {
        keychain_get_thread(std::move(keychain), std::move(service), std::move(account), std::move(*sender));
      };
      break;
    case Operation::Set:
      work = [keychain = store.keychain, service = store.service, account, value, sender]() mutable {
        keychain_set_thread(std::move(keychain), std::move(service), std::move(account), std::move(value),
                            std::move(*sender));
      };
      break;
    case Operation::Delete:
      work = [keychain = store.keychain, service = store.service, account, sender]() mutable {
        keychain_delete_thread(std::move(keychain), std::move(service), std::move(account),
                               std::move(*sender));
      };
      break;
  }
  // The closure must hold the last reference: if it is destroyed without running, the Sender goes
  // with it and closes the channel, which this caller's own reference would prevent.
  sender.reset();
  if (!TaskRuntime::spawn_blocking("blocking-call", std::move(work))) {
    return failure(BlockingCallError::Unavailable, store);
  }

  platform::KeychainAnswer answer;
  {
    std::unique_lock<std::mutex> lock(channel->mutex);
    // The state is tested before the first wait and after each wake-up, so an answer that came
    // early is taken at once and a spurious wake-up is ignored.
    if (!channel->ready.wait_until(lock, deadline,
                                   [&] { return channel->state != Channel::State::Waiting; })) {
      return failure(BlockingCallError::TimedOut, store);
    }
    // A call that threw and a sender dropped unanswered are both reported as Panicked.
    if (channel->state != Channel::State::Answered) return failure(BlockingCallError::Panicked, store);
    answer = std::move(channel->answer);
  }

  using platform::KeychainOutcome;
  switch (answer.outcome) {
    case KeychainOutcome::Ok:
      if (operation == Operation::Get)
        return CallOutcome{CallOutcome::Kind::Found, std::move(answer.text), {}};
      return CallOutcome{CallOutcome::Kind::Done, {}, {}};
    case KeychainOutcome::NoSuchItem:
      // A missing item is a normal answer to a read and a finished job for a delete; only a write
      // treats it as a failure, so only there does it degrade the store.
      if (operation == Operation::Get) return CallOutcome{CallOutcome::Kind::Absent, {}, {}};
      if (operation == Operation::Delete) return CallOutcome{CallOutcome::Kind::Done, {}, {}};
      return failure("the keychain lost the item while writing it");
    case KeychainOutcome::Failed:
      return failure(std::move(answer.text));
  }
  return failure("unknown keychain answer");
}

bool is_degraded(const SecretStore& store) { return store.degraded.load(std::memory_order_acquire); }

// The release store pairs with the acquire load in is_degraded, so a thread that sees true also
// sees what was written before it.
void degrade(SecretStore& store) { store.degraded.store(true, std::memory_order_release); }

std::optional<std::string> from_entries(SecretStore& store, const std::string& account) {
  return store.entries.with([&](std::map<std::string, std::string>& entries) -> std::optional<std::string> {
    // Using find rather than [] keeps a read from adding an empty entry, and the result is a copy,
    // so no reference into the map gets out.
    auto found = entries.find(account);
    if (found == entries.end()) return std::nullopt;
    return found->second;
  });
}

}  // namespace

std::string_view blocking_call_error_fmt(BlockingCallError error) {
  switch (error) {
    case BlockingCallError::TimedOut:
      return "TimedOut";
    case BlockingCallError::Panicked:
      return "Panicked";
    case BlockingCallError::Unavailable:
      return "Unavailable";
  }
  return "Unavailable";
}

std::string_view secret_error_text(SecretError error) {
  return error == SecretError::Empty ? "secret: empty" : "secret: too long";
}

core::Result<core::Done, SecretError> check_secret(std::string_view value) {
  if (value.empty()) return core::fail(SecretError::Empty);
  // The limit counts bytes and is inclusive: 4096 pass, 4097 fail.
  if (value.size() > MAX_SECRET_BYTES) return core::fail(SecretError::TooLong);
  return core::Done{};
}

std::optional<std::string> secret_get_blocking(SecretStore& store, const std::string& account) {
  if (is_degraded(store)) return from_entries(store, account);
  CallOutcome outcome = keychain_call(store, Operation::Get, account, {});
  switch (outcome.kind) {
    case CallOutcome::Kind::Found:
      // A value read from the keychain is not copied into the map.
      return std::move(outcome.value);
    case CallOutcome::Kind::Absent:
    case CallOutcome::Kind::Done:
      return std::nullopt;
    case CallOutcome::Kind::Failure:
      break;
  }
  // The map gives back what secret_set_blocking put there; a secret that was only ever in the
  // keychain is not found now.
  degrade(store);
  return from_entries(store, account);
}

core::Result<core::Done, SecretError> secret_set_blocking(SecretStore& store, const std::string& account,
                                                          const std::string& value) {
  if (auto checked = check_secret(value); !checked) return checked;
  store.entries.with([&](std::map<std::string, std::string>& entries) { entries[account] = value; });
  if (is_degraded(store)) return core::Done{};
  // A call that timed out may still finish later on its own thread and store the value in the
  // keychain; reads are answered from the map from then on.
  if (keychain_call(store, Operation::Set, account, value).kind == CallOutcome::Kind::Failure) degrade(store);
  return core::Done{};
}

void secret_delete_blocking(SecretStore& store, const std::string& account) {
  // Erased even when degraded, and before the keychain call, so a failed delete cannot bring the
  // secret back from the map.
  store.entries.with([&](std::map<std::string, std::string>& entries) { entries.erase(account); });
  if (is_degraded(store)) return;
  if (keychain_call(store, Operation::Delete, account, {}).kind == CallOutcome::Kind::Failure) degrade(store);
}

}  // namespace larkspin::desktop
