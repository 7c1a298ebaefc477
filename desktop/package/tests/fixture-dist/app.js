// The stand-in page of builds without the real page: it tells the shell that it loaded.
const root = document.getElementById("root");
if (root) root.dataset.loaded = "true";
const handlers = window.webkit && window.webkit.messageHandlers;
if (handlers && handlers.larkspin) {
  handlers.larkspin.postMessage({ cmd: "fixture_loaded" });
}
