// Helpers shared by the shell's unit tests over the fake platform.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "focus/focus.hpp"
#include "larkspin/core/config.hpp"
#include "platform/fake/fake_platform.hpp"
#include "platform/fake/keychain_fake.hpp"
#include "state/state.hpp"
#include "tasks/runtime.hpp"

namespace larkspin::desktop::testing {

// Sets (or unsets, with nullptr) one environment variable for the life of the object.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const char* value) : m_name(name) {
    if (const char* old = std::getenv(name)) m_old = old;
    if (value != nullptr) {
      ::setenv(name, value, 1);
    } else {
      ::unsetenv(name);
    }
  }
  ~ScopedEnv() {
    if (m_old) {
      ::setenv(m_name.c_str(), m_old->c_str(), 1);
    } else {
      ::unsetenv(m_name.c_str());
    }
  }

 private:
  std::string m_name;
  std::optional<std::string> m_old;
};

// A fresh, empty directory removed at the end.
class TempDir {
 public:
  TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "larkspin-shell-test-XXXXXX").string();
    m_path = ::mkdtemp(pattern.data());
  }
  ~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(m_path, ignored);
  }
  const std::filesystem::path& path() const { return m_path; }

 private:
  std::filesystem::path m_path;
};

// The lines a piece of code wrote to standard error.
class StderrCapture {
 public:
  StderrCapture() { ::testing::internal::CaptureStderr(); }
  ~StderrCapture() {
    if (!m_done) ::testing::internal::GetCapturedStderr();
  }
  std::vector<std::string> lines() {
    m_done = true;
    std::string text = ::testing::internal::GetCapturedStderr();
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
  }

 private:
  bool m_done = false;
};

// A fake application with a managed Shell whose clock the test moves by hand.
struct ShellHarness {
  platform::fake::FakePlatform app;
  std::shared_ptr<platform::fake::FakeKeychain> keychain = std::make_shared<platform::fake::FakeKeychain>();
  std::shared_ptr<Shell> shell;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();
  std::uint64_t now_ms = 0;

  // `workers` workers in the task runtime; keychain calls waited for `keychain_timeout`.
  explicit ShellHarness(std::size_t workers = 1,
                        std::chrono::nanoseconds keychain_timeout = std::chrono::seconds(10))
      : runtime(std::make_shared<TaskRuntime>(workers, "test-worker")) {
    auto server = core::parse_server_address(std::string_view("http://127.0.0.1:4100"));
    shell = std::make_shared<Shell>(
        server, "session@http://127.0.0.1:4100", start,
        std::make_shared<SecretStore>(keychain, "app.tidewren.desktop", keychain_timeout));
    shell->set_clock_for_testing([this] { return start + std::chrono::milliseconds(now_ms); });
    app.add_single_instance(on_second_instance);
    app.manage(shell);
    app.manage(runtime);
  }

  std::shared_ptr<TaskRuntime> runtime;

  // Reads the shell's settings from the environment as it stands now, the way start-up does once.
  void read_settings_now() { shell->settings = read_settings(); }

  // Builds the "main" window with the shell's window-event handler, as set-up does.
  platform::fake::FakeWindow& make_main_window() {
    platform::WindowSpec spec;
    spec.label = "main";
    spec.url = "index.html";
    app.create_window(spec, {});
    platform::fake::FakeWindow& window = *app.fake_window("main");
    window.on_event([this](platform::Window& w, platform::WindowEvent& e) { on_window_event(app, w, e); });
    app.calls.clear();
    return window;
  }
};

}  // namespace larkspin::desktop::testing
