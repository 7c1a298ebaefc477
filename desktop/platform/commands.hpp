// The script-message channel with reply: how the page's commands reach the shell.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace larkspin::platform {

class App;

// Receives the one answer to a page message. Implemented by each backend.
class ReplySink {
 public:
  virtual ~ReplySink() = default;
  // `json` is the JSON text of the value the page's promise resolves with.
  virtual void resolve(std::string json) = 0;
  // The page's promise is rejected with `text`.
  virtual void reject(std::string text) = 0;
};

// A one-shot answer, which may be given from any thread. Moving passes the duty to answer; a Reply destroyed
// unanswered rejects with "no answer", so that no page promise is left waiting forever.
class Reply {
 public:
  explicit Reply(std::unique_ptr<ReplySink> sink) : m_sink(std::move(sink)) {}
  Reply(Reply&&) noexcept = default;
  Reply& operator=(Reply&& other) noexcept {
    if (this != &other) {
      finish_unanswered();
      m_sink = std::move(other.m_sink);
    }
    return *this;
  }
  ~Reply() { finish_unanswered(); }

  void resolve(std::string json) {
    if (auto sink = std::move(m_sink)) sink->resolve(std::move(json));
  }
  void reject(std::string text) {
    if (auto sink = std::move(m_sink)) sink->reject(std::move(text));
  }
  bool answered() const { return !m_sink; }

 private:
  void finish_unanswered() {
    if (auto sink = std::move(m_sink)) sink->reject("no answer");
  }

  std::unique_ptr<ReplySink> m_sink;
};

// One message the page posted to the shell's handler, with its answer.
struct Invocation {
  std::string window_label;  // the window whose page posted it
  std::string message_json;  // the posted value as JSON text
  Reply reply;
};

// The application's command handler: called on the main thread for each message. It answers through the
// invocation's reply, now or later, from any thread.
using CommandHandler = std::function<void(App&, Invocation)>;

}  // namespace larkspin::platform
