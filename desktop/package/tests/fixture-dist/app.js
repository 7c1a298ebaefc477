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

// Two notifications about two conversations, shown while the page listens for links; the test clicks
// each of them in turn.
async function probeNotifications() {
  const log = (value) => shell.invoke("test_log", { value });
  await shell.listen("shell://link", (payload) => log(`link ${JSON.stringify(payload)}`));
  await shell.invoke("shell_ready", {});
  await shell.invoke("language_set", { language: "de" });
  await shell.invoke("notify_show", { title: "Bruno", body: "Lunch at noon?", link: "tidewren://c/ws1/bruno" });
  await shell.invoke("notify_show", { title: "Chiara", body: "See my draft", link: "tidewren://c/ws1/chiara" });
  log("notifications shown");
}

// The page's look as the test asks for it through deep links (second launches): "dark" and "light" set
// the root's colour scheme as a page theme does, "arabic" chooses the shell's Arabic.
async function probeAppearance() {
  const log = (value) => shell.invoke("test_log", { value });
  await shell.listen("shell://link", async ({ url }) => {
    const word = url.slice(url.lastIndexOf("/") + 1);
    if (word === "dark" || word === "light") {
      document.documentElement.style.colorScheme = word;
      document.documentElement.style.background = word === "dark" ? "#111" : "#fff";
    } else if (word === "arabic") {
      await shell.invoke("language_set", { language: "ar" });
    }
    log(`appearance ${word}`);
  });
  await shell.invoke("shell_ready", {});
  log("appearance ready");
}

// A button with a title over the whole page: a click on it opens a panel over it, as the page's own
// dialogs do; a link the test hands over (a second launch) moves the page to another of its addresses and
// covers the button, without the pointer moving.
async function probeTooltip() {
  const log = (value) => shell.invoke("test_log", { value });
  const button = document.createElement("button");
  button.title = "Reply in thread";
  button.textContent = "reply";
  button.style.cssText = "position:fixed;inset:0;width:100vw;height:100vh;";
  const panel = document.createElement("div");
  panel.style.cssText = "position:fixed;inset:0;background:#eee;display:none;";
  panel.textContent = "panel";
  button.addEventListener("click", () => {
    panel.style.display = "block";
    log("panel open");
  });
  panel.addEventListener("click", () => {
    panel.style.display = "none";
    log("panel closed");
  });
  document.body.append(button, panel);
  await shell.listen("shell://link", () => {
    history.pushState({}, "", "#/w/ws1/c/elsewhere");
    panel.style.display = "block";
    log("moved elsewhere");
  });
  await shell.invoke("shell_ready", {});
  log("tooltip ready");
}

// A frame of another origin (the test's own loopback server) tries every way it has to reach the shell.
async function probeFrame() {
  const config = await shell.invoke("shell_config", {});
  const frame = document.createElement("iframe");
  frame.src = `${config.serverOrigin}/frame.html`;
  // The frame's word that it made its attempts: logged after anything they could have sent the shell.
  window.addEventListener("message", (event) => {
    if (event.source === frame.contentWindow && event.data === "frame done") {
      shell.invoke("test_log", { value: "frame finished" });
    }
  });
  document.body.appendChild(frame);
  shell.invoke("test_log", { value: "frame added" });
}

// The top frame is sent away three times: by a click on an outside link, to a file of the chat server and
// to a plain http address elsewhere on this machine (nothing listens there; the navigation is decided
// before any request); it must stay on this page each time.
async function probeNavigation() {
  const config = await shell.invoke("shell_config", {});
  const link = document.createElement("a");
  link.href = "https://example.com/outside?q=1#top";
  link.textContent = "outside";
  document.body.appendChild(link);
  link.click();
  await new Promise((resolve) => setTimeout(resolve, 1000));
  window.location.href = `${config.serverOrigin}/frame.html`;
  await new Promise((resolve) => setTimeout(resolve, 2000));
  window.location.href = "http://127.0.0.1:8/elsewhere";
  await new Promise((resolve) => setTimeout(resolve, 1000));
  shell.invoke("test_log", { value: `still on ${location.protocol}//${location.host}` });
}

// Two downloads of a blob the page made, under a device name: both land in the downloads folder.
async function probeDownload() {
  const blob = new Blob(["downloaded by the page\n"], { type: "text/plain" });
  const url = URL.createObjectURL(blob);
  for (let i = 0; i < 2; i++) {
    const link = document.createElement("a");
    link.href = url;
    link.download = "con.txt";
    document.body.appendChild(link);
    link.click();
    await new Promise((resolve) => setTimeout(resolve, 1500));
  }
  shell.invoke("test_log", { value: "downloads started" });
}

// The page's script dialogs, each answered by the test with the Return key (the default button).
function probeDialogs() {
  const log = (value) => shell.invoke("test_log", { value });
  log("dialogs start");
  setTimeout(() => {
    log(`confirm ${confirm("Delete this message?")}`);
    log(`prompt ${prompt("New name", "draft")}`);
    alert("Renamed");
    log("alert returned");
  }, 300);
}

// A file input over the whole page; the test clicks it and picks a file in the chooser.
function probeChooser() {
  const input = document.createElement("input");
  input.type = "file";
  input.style.cssText = "position:fixed;inset:0;width:100vw;height:100vh;opacity:0.5;";
  input.addEventListener("change", async () => {
    const file = input.files && input.files[0];
    const text = file ? (await file.text()).trim() : "";
    shell.invoke("test_log", { value: `chosen ${file ? file.name : "none"} ${text}` });
  });
  document.body.appendChild(input);
  shell.invoke("test_log", { value: "chooser ready" });
}

if (shell) {
  shell
    .invoke("fixture_loaded")
    .then((probe) => {
      if (probe === "commands") return probeCommands();
      if (probe === "notifications") return probeNotifications();
      if (probe === "appearance") return probeAppearance();
      if (probe === "tooltip") return probeTooltip();
      if (probe === "frame") return probeFrame();
      if (probe === "navigation") return probeNavigation();
      if (probe === "download") return probeDownload();
      if (probe === "dialogs") return probeDialogs();
      if (probe === "chooser") return probeChooser();
      return undefined;
    })
    .catch(() => {});
}
