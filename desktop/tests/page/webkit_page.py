#!/usr/bin/python3
# Opens one address in a WebKitGTK web view (the engine the shell embeds) in a window of its own and runs a
# script in the page:
#
#   webkit_page.py URL SCRIPT [SHOT_DIR]
#
# SCRIPT is the body of an async function, run once the page has loaded; the JSON of what it returns is
# printed on standard output. Inside it, `await shot(name)` has what the screen shows of the window saved
# as SHOT_DIR/name.png (the window as drawn, the engine's scroll bars included), and resolves once it is
# written. Exit status 1 when the script throws, 2 when the page does not load or a set-up step fails.
import json
import os
import sys

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
gi.require_version("WebKit2", "4.1")
from gi.repository import Gdk, GLib, Gtk, WebKit2  # noqa: E402

url, script_path = sys.argv[1], sys.argv[2]
shot_dir = sys.argv[3] if len(sys.argv) > 3 else None
with open(script_path, encoding="utf-8") as f:
    body = f.read()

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
window = Gtk.Window(title="webkit-page")
window.set_default_size(1200, 800)
window.add(view)
window.move(0, 0)


def take_shot(_manager, value):
    name = value.to_string()
    Gdk.Display.get_default().flush()
    gdk_window = view.get_window()
    alloc = view.get_allocation()
    pixbuf = Gdk.pixbuf_get_from_window(gdk_window, alloc.x, alloc.y, alloc.width, alloc.height)
    if pixbuf is None or not shot_dir:
        print("webkit_page: could not take a picture of the window", file=sys.stderr)
        finish(2)
        return
    pixbuf.savev(os.path.join(shot_dir, name + ".png"), "png", [], [])
    view.evaluate_javascript(
        "window.__shotTaken[%s]()" % json.dumps(name), -1, None, None, None, None, None
    )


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
    print(value.to_json(0) if not value.is_undefined() else "null")
    finish(0)


def loaded(_view, event):
    if event == WebKit2.LoadEvent.FINISHED:
        view.call_async_javascript_function(body, -1, None, None, None, None, script_done)


def failed(_view, _event, failing_uri, error):
    print("webkit_page: %s did not load: %s" % (failing_uri, error.message), file=sys.stderr)
    finish(2)
    return True


view.connect("load-changed", loaded)
view.connect("load-failed", failed)
window.connect("destroy", lambda _w: finish(2))
window.show_all()
view.load_uri(url)
Gtk.main()
sys.exit(status["code"])
