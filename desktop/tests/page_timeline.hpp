// What the page and the log saw, in order, from any thread, for the tests of the task commands: the events
// the shell emitted and the entries the test adds (answers, log lines).
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "secrets/secret_commands.hpp"

namespace larkspin::desktop::testing {

class PageTimeline {
 public:
  // An emitter that records each event as "event <name> <payload>".
  EventEmitter emitter() {
    return [this](std::string_view event, const nlohmann::json& payload) {
      add("event " + std::string(event) + " " + payload.dump());
    };
  }
  void add(std::string entry) {
    std::lock_guard<std::mutex> guard(m_mutex);
    m_entries.push_back(std::move(entry));
    m_changed.notify_all();
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> guard(m_mutex);
    return m_entries;
  }
  // Waits until there are `count` entries; false when the wait ran out first.
  bool wait_for(std::size_t count, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, limit, [&] { return m_entries.size() >= count; });
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_changed;
  std::vector<std::string> m_entries;
};

// "ok <json>" or "error <text>".
inline std::string describe(const CommandAnswer& answer) {
  return answer.ok() ? "ok " + answer.value().dump() : "error " + answer.error();
}

// The lines of a captured text, without their line ends.
inline std::vector<std::string> split_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace larkspin::desktop::testing
