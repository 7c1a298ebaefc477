/*
 * Takes the process from its environment to the running event loop. run_with reads the settings,
 * chooses the server, fills the shared Shell and registers the roles on the builder; it then
 * builds the package on a thread of its own and derives the set-up configuration and the update
 * source from it. The set-up callback is registered before the package exists, so it reads its
 * configuration through a shared slot that must be filled before the loop starts. A failed package
 * or application build returns an exit status without entering the loop.
 */
#include "startup/startup.hpp"

#include <pthread.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <span>

#include "commands/dispatch.hpp"
#include "crash/panic_hook.hpp"
#include "exits/exits.hpp"
#include "focus/focus.hpp"
#include "larkspin/core/external.hpp"
#include "larkspin/core/unicode.hpp"
#include "larkspin/package/app_config.hpp"
#include "larkspin/package/assets.hpp"
#include "log/log.hpp"
#include "policy/policy.hpp"
#include "self_update/update_commands.hpp"
#include "setup/setup.hpp"
#include "tasks/runtime.hpp"

namespace larkspin::desktop {

namespace {

constexpr std::size_t PACKAGE_STACK_BYTES = 8 * 1024 * 1024;
constexpr int PANIC_EXIT_STATUS = 101;
constexpr std::string_view KEYCHAIN_SERVICE = "app.tidewren.desktop";

// Lives on the stack of build_package_on_big_stack, which joins the thread before it reads the
// result or returns. That is why `build` can be borrowed and the fields need no lock.
struct PackageJob {
  const std::function<package::ApplicationContext()>* build;
  std::optional<package::ApplicationContext> context;
  bool panicked = false;
};

void* package_thread_main(void* arg) {
  auto* job = static_cast<PackageJob*>(arg);
  // A failed build ends this thread abnormally; start-up reports it after the join.
  try {
    job->context.emplace((*job->build)());
  } catch (...) {
    // An exception that left the thread's entry function would end the process through
    // std::terminate, before start-up could log the failure and return its status.
    job->panicked = true;
  }
  return nullptr;
}

SetupConfig setup_config_from(const package::AppConfig& config) {
  SetupConfig out;
  out.product_name = config.product_name;
  out.version = config.version;
  out.platform = std::string(package::PLATFORM);
  for (const package::WindowConfig& w : config.windows) {
    // The values are given by position, so their order must follow WindowSpec's.
    out.windows.push_back(platform::WindowSpec{w.label, w.url, w.title, w.width, w.height, w.min_width,
                                               w.min_height, w.drag_drop_enabled});
  }
  std::span<const std::uint8_t> icon = package::window_icon_rgba();
  // The size is fixed here and not derived from the data: 32 x 32 pixels of RGBA take 32 * 32 * 4
  // = 4096 bytes, so an icon of another size needs this line changed too.
  out.window_icon = platform::Image{32, 32, std::vector<std::uint8_t>(icon.begin(), icon.end())};
  return out;
}

}  // namespace

// An unset, blank or badly encoded value falls back to the default: "  " trims to nothing and the
// default is taken. An address that has text but breaks the rules does not fall back; it gives a
// rejected server and an empty account.
ServerChoice choose_server(const char* env_value, std::string_view default_origin) {
  std::string_view text;
  if (env_value != nullptr && core::is_valid_utf8(env_value)) text = core::trim_white_space(env_value);
  if (text.empty()) text = core::trim_white_space(default_origin);
  ServerSettings server = core::parse_server_address(text);
  std::string account = server.ok() ? "session@" + server.value().server_origin : std::string();
  return ServerChoice{std::move(server), std::move(account)};
}

std::optional<package::ApplicationContext> build_package_on_big_stack(
    const std::function<package::ApplicationContext()>& build, int& exit_status) {
  PackageJob job{&build, std::nullopt, false};
  // Plain pthreads, because std::thread has no way to ask for a stack size.
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, PACKAGE_STACK_BYTES);
  pthread_t thread;
  int err = pthread_create(&thread, &attr, package_thread_main, &job);
  // The attributes matter only to pthread_create, so they can go at once, whether or not the
  // thread started.
  pthread_attr_destroy(&attr);
  if (err != 0) {
    log_line(std::string("unable to create thread with 8MiB stack: ") + std::strerror(err));
    exit_status = PANIC_EXIT_STATUS;
    return std::nullopt;
  }
  pthread_join(thread, nullptr);
  if (job.panicked || !job.context) {
    log_line("the generated application context panicked during creation");
    exit_status = PANIC_EXIT_STATUS;
    return std::nullopt;
  }
  return std::move(job.context);
}

int run_with(platform::AppBuilder& builder, const std::function<package::ApplicationContext()>& build_package,
             std::shared_ptr<platform::Keychain> keychain) {
  // The environment is read here, once; everything below takes its settings from this value.
  Settings settings = read_settings();
  ServerChoice choice =
      choose_server(settings.server ? settings.server->c_str() : nullptr, package::DEFAULT_SERVER);
  auto started = std::chrono::steady_clock::now();
  auto secrets = std::make_shared<SecretStore>(std::move(keychain), std::string(KEYCHAIN_SERVICE));

  SetupCopies copies;
  // A rejected address does not stop start-up: both copies stay absent, and set-up then logs a
  // placeholder account and passes an empty download prefix.
  if (choice.server.ok()) {
    copies.account = choice.account;
    copies.server = choice.server.value();
  }
  if (settings.crash_dir) copies.crash_dir = std::filesystem::path(*settings.crash_dir);
  auto shell = std::make_shared<Shell>(choice.server, choice.account, started, secrets);
  shell->settings = settings;
  // Filled once the package is built, before the run loop can call set-up.
  auto setup_config = std::make_shared<std::optional<SetupConfig>>();

  builder.add_single_instance(on_second_instance);
  builder.add_deep_links();
  builder.add_notifications(on_notification_clicked);
  builder.add_opener();
  builder.manage(shell);
  // The task runtime of the commands that wait (keychain, network).
  builder.manage(std::make_shared<TaskRuntime>());
  builder.set_command_handler(dispatch_command);
  builder.add_updater();
  // Captures a share of the slot, not its content, which is still empty here; value() would throw
  // if set-up ran before the slot is filled below. `copies` is captured by value and so stays
  // independent of this frame.
  builder.set_setup([setup_config, copies](platform::App& app) {
    platform::Status status = setup(app, setup_config->value(), copies);
    if (!status) panic("error while running the set-up step: " + status.error());
    return status;
  });

  int exit_status = 0;
  std::optional<package::ApplicationContext> context = build_package_on_big_stack(build_package, exit_status);
  if (!context) return exit_status;
  *setup_config = setup_config_from(context->config);
  // Written without a lock, so it must stay ahead of builder.run, from where set-up and the update
  // checks read it.
  shell->updates = update_source_for(context->config, settings);

  // Only the assets are moved out of the context; its config is still read below. Shared ownership
  // lets every copy of the serve function use the same Assets and keeps them alive as long as one
  // copy exists.
  auto assets = std::make_shared<package::Assets>(std::move(context->assets));
  platform::AppContext app_context;
  app_context.identifier = context->config.identifier;
  app_context.product_name = context->config.product_name;
  app_context.version = context->config.version;
  app_context.scheme = std::string(core::APP_SCHEME);
  app_context.deep_link_schemes = context->config.deep_link_schemes;
  app_context.window_icon = (*setup_config)->window_icon;
  app_context.serve = [assets](std::string_view url) {
    package::AssetResponse answer = assets->serve(url);
    return platform::SchemeResponse{answer.status, std::move(answer.content_type), std::move(answer.headers),
                                    std::move(answer.body)};
  };

  auto built = builder.build(std::move(app_context));
  if (!built) {
    log_line("error while building the larkspin shell: " + built.error());
    return PANIC_EXIT_STATUS;
  }
  return builder.run(on_run_event);
}

}  // namespace larkspin::desktop
