/*
 * Holds the two halves of the page's command path as script text and hands out views of them. The
 * page half numbers each request and keeps its promise under that number; the relay half forwards
 * the request and sends the outcome back under the same number. They share no variables, only DOM
 * event names and JSON fields, so a change to either has to be made in both scripts. Events from
 * the shell take a separate path, through the emit function and the handlers that listen has
 * stored.
 */
#include "commands/page_bridge.hpp"

namespace larkspin::desktop {

namespace {

// Defined once per document, in the top frame of the application's own origin only (the platform also
// injects it nowhere else). Frozen, so the page cannot swap the functions other modules rely on.
constexpr std::string_view PAGE_BRIDGE_SCRIPT = R"JS((function () {
  "use strict";
  if (window.top !== window || location.protocol !== "larkspin:" || location.host !== "localhost") return;
  if (Object.prototype.hasOwnProperty.call(window, "__LARKSPIN__")) return;
  var doc = document;
  var nextId = 1;
  var pending = new Map();
  var listeners = new Map();
  doc.addEventListener("larkspin:answer", function (event) {
    if (typeof event.detail !== "string") return;
    var answer;
    try { answer = JSON.parse(event.detail); } catch (e) { return; }
    var entry = answer && pending.get(answer.id);
    if (!entry) return;
    pending.delete(answer.id);
    if (answer.ok) entry.resolve(answer.value); else entry.reject(String(answer.value));
  });
  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      var id = nextId++;
      var text;
      try {
        text = JSON.stringify({ id: id, cmd: String(command), args: args === undefined ? {} : args });
      } catch (error) {
        reject("invalid args: " + (error && error.message ? error.message : String(error)));
        return;
      }
      pending.set(id, { resolve: resolve, reject: reject });
      doc.dispatchEvent(new CustomEvent("larkspin:invoke", { detail: text }));
    });
  }
  function listen(event, handler) {
    if (typeof handler !== "function") return Promise.reject("listen: handler is not a function");
    var name = String(event);
    return invoke("plugin:event|listen", { event: name }).then(function () {
      var entry = { handler: handler };
      if (!listeners.has(name)) listeners.set(name, []);
      listeners.get(name).push(entry);
      return function unlisten() {
        var list = listeners.get(name) || [];
        var at = list.indexOf(entry);
        if (at < 0) return Promise.resolve();
        list.splice(at, 1);
        return invoke("plugin:event|unlisten", { event: name }).then(function () {});
      };
    });
  }
  function emit(envelope) {
    if (!envelope || typeof envelope.event !== "string") return;
    var list = (listeners.get(envelope.event) || []).slice();
    for (var i = 0; i < list.length; i++) {
      try {
        list[i].handler(envelope.payload);
      } catch (error) {
        setTimeout(function (e) { throw e; }, 0, error);
      }
    }
  }
  var hidden = { enumerable: false, configurable: false, writable: false };
  Object.defineProperty(window, "__LARKSPIN__",
      Object.assign({ value: Object.freeze({ invoke: invoke, listen: listen }) }, hidden));
  Object.defineProperty(window, "__LARKSPIN_EMIT__", Object.assign({ value: emit }, hidden));
})();
)JS";

// Runs in the channel's own script world, top frame, own origin. It trusts only events on the top document
// whose detail is a text, and answers every request it forwards exactly once.
constexpr std::string_view CHANNEL_RELAY_SCRIPT = R"JS((function () {
  "use strict";
  if (window.top !== window || location.origin !== "larkspin://localhost") return;
  var channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.larkspin;
  if (!channel) return;
  var doc = document;
  function answer(id, ok, value) {
    var text;
    try { text = JSON.stringify({ id: id, ok: ok, value: value === undefined ? null : value }); }
    catch (e) { text = JSON.stringify({ id: id, ok: false, value: "unreadable answer" }); }
    doc.dispatchEvent(new CustomEvent("larkspin:answer", { detail: text }));
  }
  function reason(error) {
    if (typeof error === "string") return error;
    if (error && typeof error.message === "string") return error.message;
    return String(error);
  }
  doc.addEventListener("larkspin:invoke", function (event) {
    if (event.target !== doc || typeof event.detail !== "string") return;
    if (window.top !== window || location.origin !== "larkspin://localhost") return;
    var request;
    try { request = JSON.parse(event.detail); } catch (e) { return; }
    if (!request || typeof request.id !== "number" || typeof request.cmd !== "string") return;
    var id = request.id;
    var sent;
    try {
      sent = channel.postMessage({ cmd: request.cmd, args: request.args === undefined ? {} : request.args });
    } catch (error) {
      answer(id, false, reason(error));
      return;
    }
    Promise.resolve(sent).then(function (value) { answer(id, true, value); },
                               function (error) { answer(id, false, reason(error)); });
  });
})();
)JS";

}  // namespace

// A first call invoke("badge_set", {count: 3}) gets id 1, is stored as pending under 1 and is
// settled by the answer carrying id 1; the entry is deleted first, so a second answer with that id
// is ignored. A handler is stored only once the listen command has succeeded, so a refused listen
// leaves nothing behind. Emit walks a copy of the list, so a handler may remove itself without
// another being skipped, and an exception is rethrown from a timer so that the remaining handlers
// still run.
std::string_view page_bridge_script() { return PAGE_BRIDGE_SCRIPT; }

// A request with an unusable shape is dropped without an answer, since there may be no id to
// answer to. After that each path ends in one answer: a throw from postMessage, a rejected promise
// or a resolved one. An undefined value is sent as null, because JSON would otherwise leave the
// field out, and a value that cannot be written as JSON turns into a failure.
std::string_view channel_relay_script() { return CHANNEL_RELAY_SCRIPT; }

}  // namespace larkspin::desktop
