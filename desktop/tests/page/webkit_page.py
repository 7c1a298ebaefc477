#!/usr/bin/python3
# Opens addresses in a WebKitGTK web view (the engine the shell embeds) in a window of its own and runs a
# script in each page, one after the other in the same view (so a session cookie set by one is sent by the
# next):
#
#   webkit_page.py SHOT_DIR URL SCRIPT [URL SCRIPT ...]
#
# SCRIPT is the body of an async function, run once the page has loaded; the JSON of what it returns is
# printed on standard output, one line per script. Inside it, `await shot(name)` has what the screen shows
# of the window saved as SHOT_DIR/name.png (the window as drawn, the engine's scroll bars included), and
# resolves once it is written. The view draws with hardware acceleration as the shell chooses it on a
# machine without a GPU (never, the engine's non-composited drawing); WEBKIT_PAGE_ACCELERATION=always or
# default picks the composited one or the engine's own choice. Exit status 1 when a script throws, 2 when a page does not load or a set-up
# step fails.
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gdk, GLib, Gtk, WebKit2  # noqa: E402

shot_dir = sys.argv[1]
steps = []
for i in range(2, len(sys.argv) - 1, 2):
    with open(sys.argv[i + 1], encoding="utf-8") as f:
        steps.append((sys.argv[i], f.read()))

status = {"code": 2}

manager = WebKit2.UserContentManager()
# The page asks for a picture of the window; it is taken once the frame it asked after has been drawn.
manager.register_script_message_handler("shot")
manager.add_script(
    WebKit2.UserScript.new(
        """window.shot = (name) => new Promise((resolve) => {
  window.__shotTaken = window.__shotTaken || {};
  window.__shotTaken[name] = resolve;
  requestAnimationFrame(() => requestAnimationFrame(() => window.webkit.messageHandlers.shot.postMessage(name)));
});""",
        WebKit2.UserContentInjectedFrames.TOP_FRAME,
        WebKit2.UserScriptInjectionTime.START,
        None,
        None,
    )
)

view = WebKit2.WebView.new_with_user_content_manager(manager)
view.get_settings().set_hardware_acceleration_policy(
    {
        "always": WebKit2.HardwareAccelerationPolicy.ALWAYS,
        "default": view.get_settings().get_hardware_acceleration_policy(),
    }.get(os.environ.get("WEBKIT_PAGE_ACCELERATION", "never"), WebKit2.HardwareAccelerationPolicy.NEVER)
)
window = Gtk.Window(title="webkit-page")
window.set_default_size(1200, 800)
window.add(view)
window.move(0, 0)


def capture():
    Gdk.Display.get_default().flush()
    alloc = view.get_allocation()
    return Gdk.pixbuf_get_from_window(view.get_window(), alloc.x, alloc.y, alloc.width, alloc.height)


# What the screen shows lags behind the page's own frames (the web process draws, then the window does), so
# a picture is taken once what the screen shows of the window has stood still for a few frames.
STILL_FRAMES = 5


def take_shot(_manager, value):
    name = value.get_js_value().to_string()
    state = {"last": None, "still": 0}

    def tick(_widget, _clock):
        pixbuf = capture()
        if pixbuf is None:
            print("webkit_page: could not take a picture of the window", file=sys.stderr)
            finish(2)
            return GLib.SOURCE_REMOVE
        pixels = pixbuf.get_pixels()
        state["still"] = state["still"] + 1 if pixels == state["last"] else 0
        state["last"] = pixels
        if state["still"] < STILL_FRAMES:
            return GLib.SOURCE_CONTINUE
        pixbuf.savev(os.path.join(shot_dir, name + ".png"), "png", [], [])
        view.evaluate_javascript(
            "window.__shotTaken[%s]()" % json.dumps(name), -1, None, None, None, None, None
        )
        return GLib.SOURCE_REMOVE

    view.add_tick_callback(tick)


manager.connect("script-message-received::shot", take_shot)


def finish(code):
    status["code"] = code
    Gtk.main_quit()


def script_done(_view, result):
    try:
        value = view.call_async_javascript_function_finish(result)
    except GLib.Error as error:
        print("webkit_page: the script failed: " + error.message, file=sys.stderr)
        finish(1)
        return
    print(value.to_json(0) if not value.is_undefined() else "null", flush=True)
    next_step()


def next_step():
    if not steps:
        finish(0)
        return
    url, body = steps.pop(0)
    pending["body"] = body
    view.load_uri(url)


pending = {}


def loaded(_view, event):
    if event == WebKit2.LoadEvent.FINISHED and "body" in pending:
        body = pending.pop("body")
        view.call_async_javascript_function(body, -1, None, None, None, None, script_done)


def failed(_view, _event, failing_uri, error):
    print("webkit_page: %s did not load: %s" % (failing_uri, error.message), file=sys.stderr)
    finish(2)
    return True


view.connect("load-changed", loaded)
view.connect("load-failed", failed)
window.connect("destroy", lambda _w: finish(2))
window.show_all()
next_step()
Gtk.main()
sys.exit(status["code"])
