// The stand-in page of builds without the real page: it tells the shell that it loaded, through the
// interface the shell puts into its page, and runs the probe the shell names in its answer.
const root = document.getElementById("root");
if (root) root.dataset.loaded = "true";
const shell = window.__LARKSPIN__;

async function probeCommands() {
  const log = (value) => shell.invoke("test_log", { value });
  const run = async (name, args) => {
    try {
      log(`${name} answered ${JSON.stringify(await shell.invoke(name, args))}`);
    } catch (reason) {
      log(`${name} refused ${typeof reason} ${reason}`);
    }
  };
  await shell.listen("shell://link", (payload) => log(`link ${JSON.stringify(payload)}`));
  await run("shell_config", {});
  await run("shell_ready", {});
  await run("crash_take", {});
  await run("badge_set", { count: 7 });
  await run("badge_set", { count: 100 });
  await run("badge_set", { count: -1 });
  await run("language_set", { language: "de" });
  await run("language_set", { language: "EN" });
  await run("notify_show", { title: " Ann\u200b Lee ", body: "hello   there", link: "tidewren://c/ws1/conv2" });
  await run("open_external", { url: "https://example.com/path?q=1" });
  await run("open_external", { url: "http://example.com/" });
  await run("plugin:event|emit", { event: "x" });
  log("probe done");
}

// A frame of another origin (the test's own loopback server) tries every way it has to reach the shell.
async function probeFrame() {
  const config = await shell.invoke("shell_config", {});
  const frame = document.createElement("iframe");
  frame.src = `${config.serverOrigin}/frame.html`;
  document.body.appendChild(frame);
  shell.invoke("test_log", { value: "frame added" });
}

if (shell) {
  shell
    .invoke("fixture_loaded")
    .then((probe) => {
      if (probe === "commands") return probeCommands();
      if (probe === "frame") return probeFrame();
      return undefined;
    })
    .catch(() => {});
}
