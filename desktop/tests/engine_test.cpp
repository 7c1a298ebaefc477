// The engine's drawing and cache settings: chosen from what the machine offers and the environment, logged
// once, and handed to the main window.
#include "window/engine.hpp"

#include <gtest/gtest.h>

#include <map>

#include "setup/setup.hpp"
#include "support.hpp"

namespace larkspin::desktop {
namespace {

using platform::AccelerationPolicy;
using platform::CacheModel;
using testing::ShellHarness;
using testing::StderrCapture;
using Lines = std::vector<std::string>;

// Turns a map into the lookup that read_settings takes, so a test states exactly which variables
// are set. The map is moved into the lambda, which keeps it alive after the argument is gone. A
// name missing from the map gives nullopt, while a name mapped to "" gives an empty string; the
// two are different inputs, and the table below uses both.
EnvLookup env_of(std::map<std::string, std::string> vars) {
  return [vars = std::move(vars)](const char* name) -> std::optional<std::string> {
    auto it = vars.find(name);
    if (it == vars.end()) return std::nullopt;
    return it->second;
  };
}

// One machine and environment with the policy and reason expected from them. An empty driver list
// stands for a machine without a render node.
struct Case {
  const char* what;
  std::vector<std::string> drivers;
  std::map<std::string, std::string> env;
  AccelerationPolicy acceleration;
  const char* reason;
};

TEST(EngineChoice, FollowsTheMachineUnlessTheEnvironmentSetsThePolicy) {
  // The rows are ordered by what decides: first the drivers alone, then the GL variables, then the
  // explicit setting. A virtual driver does not count as a GPU, so vgem alone gives Never, yet
  // vkms beside amdgpu still gives EngineDefault. A recognised LARKSPIN_HW_ACCELERATION word wins
  // in both directions: "never" with i915 and "always" with no driver at all.
  const Case cases[] = {
      {"no render node", {}, {}, AccelerationPolicy::Never, "software GL only"},
      {"a GPU", {"i915"}, {}, AccelerationPolicy::EngineDefault, "GPU"},
      {"a GPU sysfs does not name", {"unknown"}, {}, AccelerationPolicy::EngineDefault, "GPU"},
      {"virtual GEM only", {"vgem"}, {}, AccelerationPolicy::Never, "software GL only"},
      {"virtual KMS beside a GPU", {"vkms", "amdgpu"}, {}, AccelerationPolicy::EngineDefault, "GPU"},
      {"GPU, software forced", {"i915"}, {{"LIBGL_ALWAYS_SOFTWARE", "1"}}, AccelerationPolicy::Never,
       "software GL only"},
      {"GPU, software switch off", {"i915"}, {{"LIBGL_ALWAYS_SOFTWARE", "0"}}, AccelerationPolicy::EngineDefault,
       "GPU"},
      {"GPU, software switch empty", {"i915"}, {{"LIBGL_ALWAYS_SOFTWARE", ""}},
       AccelerationPolicy::EngineDefault, "GPU"},
      {"GPU, llvmpipe driver", {"i915"}, {{"GALLIUM_DRIVER", "llvmpipe"}}, AccelerationPolicy::Never,
       "software GL only"},
      {"GPU, a hardware gallium driver", {"i915"}, {{"GALLIUM_DRIVER", "iris"}},
       AccelerationPolicy::EngineDefault, "GPU"},
      {"never on a GPU", {"i915"}, {{"LARKSPIN_HW_ACCELERATION", "never"}}, AccelerationPolicy::Never,
       "set by LARKSPIN_HW_ACCELERATION"},
      {"always without one", {}, {{"LARKSPIN_HW_ACCELERATION", "always"}}, AccelerationPolicy::Always,
       "set by LARKSPIN_HW_ACCELERATION"},
      {"the engine's default without one", {}, {{"LARKSPIN_HW_ACCELERATION", "default"}},
       AccelerationPolicy::EngineDefault, "set by LARKSPIN_HW_ACCELERATION"},
      {"an unknown word is no override", {}, {{"LARKSPIN_HW_ACCELERATION", "sometimes"}},
       AccelerationPolicy::Never, "software GL only"},
  };
  for (const Case& c : cases) {
    // Facts and settings are both passed in, so the i915 rows can run on a machine that has no
    // such GPU.
    EngineChoice choice = choose_engine(platform::GraphicsFacts{c.drivers}, read_settings(env_of(c.env)));
    // The row's label goes into the message because all rows fail on the same source line.
    EXPECT_EQ(choice.settings.acceleration, c.acceleration) << c.what;
    EXPECT_EQ(choice.reason, c.reason) << c.what;
    // One application page that loads itself once: no cache, whatever the machine.
    EXPECT_EQ(choice.settings.cache_model, CacheModel::DocumentViewer) << c.what;
  }
}

// Three exact words select a model. An empty value and an unknown word such as "huge" fall back to
// DocumentViewer, the same model as with the variable unset.
TEST(EngineChoice, TheCacheModelCanBeSetForMeasuring) {
  const std::pair<const char*, CacheModel> cases[] = {
      {"document-viewer", CacheModel::DocumentViewer},
      {"document-browser", CacheModel::DocumentBrowser},
      {"web-browser", CacheModel::WebBrowser},
      {"", CacheModel::DocumentViewer},
      {"huge", CacheModel::DocumentViewer},
  };
  for (const auto& [word, model] : cases) {
    EngineChoice choice = choose_engine(platform::GraphicsFacts{}, read_settings(env_of({{"LARKSPIN_CACHE_MODEL", word}})));
    EXPECT_EQ(choice.settings.cache_model, model) << word;
    // The policy still follows the machine.
    EXPECT_EQ(choice.settings.acceleration, AccelerationPolicy::Never) << word;
  }
}

// The reason stands in parentheses after the policy, so a log line shows whether the machine or
// the environment decided. The first text is the one the setup test below expects in the log after
// the "[larkspin] " prefix.
TEST(EngineChoice, DescribesWhatWasChosenInOneLine) {
  EXPECT_EQ(describe(choose_engine(platform::GraphicsFacts{}, read_settings(env_of({})))),
            "engine: hardware acceleration never (software GL only), cache model document viewer");
  EXPECT_EQ(describe(choose_engine(platform::GraphicsFacts{{"i915"}}, read_settings(env_of({})))),
            "engine: hardware acceleration the engine's default (GPU), cache model document viewer");
  EXPECT_EQ(describe(choose_engine(platform::GraphicsFacts{},
                                   read_settings(env_of({{"LARKSPIN_HW_ACCELERATION", "always"}})))),
            "engine: hardware acceleration always (set by LARKSPIN_HW_ACCELERATION), cache model document viewer");
}

TEST(EngineChoice, SetUpGivesTheMainWindowTheChoiceForAMachineWithoutAGpuAndLogsItOnce) {
  ShellHarness h;
  // Set before setup runs, since the choice is expected to follow these facts: no driver, so
  // Never.
  h.app.graphics_facts = platform::GraphicsFacts{};
  SetupConfig config;
  config.product_name = "Tidewren";
  config.version = "0.1.33";
  config.platform = "linux";
  platform::WindowSpec main;
  main.label = "main";
  main.url = "index.html";
  // No engine settings are given in this spec; the last expectation reads them from the window
  // found after setup.
  config.windows = {main};
  SetupCopies copies;
  copies.account = h.shell->account;
  copies.server = h.shell->server.value();
  // Capturing starts right before setup, so lines logged while the harness was built are not
  // counted.
  StderrCapture err;
  ASSERT_TRUE(bool(setup(h.app, config, copies)));
  Lines lines = err.lines();
  const std::string logged =
      "[larkspin] engine: hardware acceleration never (software GL only), cache model document viewer";
  // Counting one exact line lets setup log other things as well, while both a missing line and a
  // repeated one fail.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), logged), 1) << ::testing::PrintToString(lines);
  platform::fake::FakeWindow* window = h.app.fake_window("main");
  // An assertion rather than an expectation, because the pointer is dereferenced next.
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->spec.engine,
            (platform::EngineSettings{AccelerationPolicy::Never, CacheModel::DocumentViewer}));
}

}  // namespace
}  // namespace larkspin::desktop
