// The stand-in page of builds without the real page: it tells the shell that it loaded, through the
// interface the shell puts into its page.
const root = document.getElementById("root");
if (root) root.dataset.loaded = "true";
const shell = window.__LARKSPIN__;
if (shell) {
  shell.invoke("fixture_loaded").catch(() => {});
}
