#!/usr/bin/python3
# A bare WebKitGTK window with the shell's engine settings, driven by a page bench through JSON lines on its
# standard input and output (one command a line, one answer a line). Debian's python3-gi with
# WebKit2 4.1, the shell's engine, in the display the bench gives it:
#
#   /usr/bin/python3 bench/web/webkit-window.py --width 1280 --height 800 --acceleration never \
#       --cache-model document-viewer --probe FILE
#
# The probe file is a script put into every top document at its start (the bench's probe); it reports the
# rows painted through `window.webkit.messageHandlers.benchPainted.postMessage({painted, frame, origin})`:
# `painted` its own time for them (ms from the navigation's start), `frame` the wall-clock time (epoch ms)
# of the requestAnimationFrame callback of the frame that shows them, `origin` the page's time origin (epoch
# ms). The paint is taken where it is seen: the web process paints a frame into a buffer and hands it over,
# and this process draws it into the window; the first draw of the view after that frame's callback is the
# first that can carry the frame (its paint comes after its callbacks). Commands:
#   {"cmd": "open", "url": U}     the window's page to about:blank, then to U; answers
#                                 {"painted": ms, "drawn": ms}, drawn the first draw after the rows' frame,
#                                 in ms from the navigation's start like painted
#   {"cmd": "goto", "url": U}     to U, answering once it has loaded: {"ok": true}
#   {"cmd": "eval", "body": B}    B, the body of an async function, run in the page: {"value": its result}
#   {"cmd": "quit"}
# A failure answers {"error": text}.
#
# `--inspector PORT` turns the view's developer extras on and has the web process serve Web Inspector's
# protocol at http://127.0.0.1:PORT/ (webkit-profile.ts samples JavaScriptCore through it).
import argparse
import json
import os
import sys
import time

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('WebKit2', '4.1')
from gi.repository import GLib, Gtk, WebKit2  # noqa: E402

ACCELERATION = {
    'never': WebKit2.HardwareAccelerationPolicy.NEVER,
    'always': WebKit2.HardwareAccelerationPolicy.ALWAYS,
}
CACHE_MODEL = {
    'document-viewer': WebKit2.CacheModel.DOCUMENT_VIEWER,
    'document-browser': WebKit2.CacheModel.DOCUMENT_BROWSER,
    'web-browser': WebKit2.CacheModel.WEB_BROWSER,
}

parser = argparse.ArgumentParser()
parser.add_argument('--width', type=int, default=1280)
parser.add_argument('--height', type=int, default=800)
parser.add_argument('--acceleration', default='never', choices=[*ACCELERATION, 'default'])
parser.add_argument('--cache-model', default='document-viewer', choices=[*CACHE_MODEL, 'default'])
parser.add_argument('--probe', required=True)
parser.add_argument('--inspector', type=int, default=0)
args = parser.parse_args()
if args.inspector:
    # Read when the web process starts, which is after this.
    os.environ['WEBKIT_INSPECTOR_HTTP_SERVER'] = f'127.0.0.1:{args.inspector}'

context = WebKit2.WebContext.get_default()
if args.cache_model != 'default':
    context.set_cache_model(CACHE_MODEL[args.cache_model])
content = WebKit2.UserContentManager()
with open(args.probe, encoding='utf-8') as f:
    content.add_script(
        WebKit2.UserScript(
            f.read(),
            WebKit2.UserContentInjectedFrames.TOP_FRAME,
            WebKit2.UserScriptInjectionTime.START,
            None,
            None,
        )
    )
content.register_script_message_handler('benchPainted')
view = WebKit2.WebView(web_context=context, user_content_manager=content)
settings = view.get_settings()
settings.set_enable_developer_extras(bool(args.inspector))
if args.acceleration != 'default':
    settings.set_hardware_acceleration_policy(ACCELERATION[args.acceleration])
window = Gtk.Window()
window.set_default_size(args.width, args.height)
window.add(view)
window.show_all()

state = {'pending': None}


def answer(value):
    sys.stdout.write(json.dumps(value) + '\n')
    sys.stdout.flush()


def answer_open_once_drawn():
    pending = state['pending']
    report = pending['report']
    drawn = next((t for t in pending['draws'] if t > report['frame']), None)
    if drawn is None:
        return
    state['pending'] = None
    answer({'painted': report['painted'], 'drawn': drawn - report['origin']})


def on_painted(_manager, result):
    pending = state['pending']
    if pending and pending['kind'] == 'open' and pending['stage'] == 'target' and not pending['report']:
        pending['report'] = json.loads(result.get_js_value().to_json(0))
        answer_open_once_drawn()


content.connect('script-message-received::benchPainted', on_painted)


def on_after_paint(_clock):
    # Every paint of the window (the view is all it holds, and the frame clock paints only what was
    # invalidated: the view, when a frame of the web process has come) while an open's page is loading or
    # showing, in wall-clock time: the page's performance.timeOrigin + performance.now() is the same clock.
    pending = state['pending']
    if pending and pending['kind'] == 'open' and pending['stage'] == 'target':
        pending['draws'].append(time.time() * 1000)
        if pending['report']:
            answer_open_once_drawn()


# The frame clock rather than the view's "draw" signal, whose cairo context python3-gi hands over only with
# python3-gi-cairo.
view.get_frame_clock().connect('after-paint', on_after_paint)


def on_load_changed(_view, event):
    pending = state['pending']
    if event != WebKit2.LoadEvent.FINISHED or not pending:
        return
    if pending['kind'] == 'open' and pending['stage'] == 'blank':
        pending['stage'] = 'target'
        pending['draws'] = []
        pending['report'] = None
        view.load_uri(pending['url'])
    elif pending['kind'] == 'goto':
        state['pending'] = None
        answer({'ok': True})


view.connect('load-changed', on_load_changed)


def on_evaluated(_view, result):
    try:
        value = view.call_async_javascript_function_finish(result)
        text = value.to_json(0) if not value.is_undefined() else 'null'
        answer({'value': json.loads(text) if text else None})
    except GLib.Error as err:
        answer({'error': err.message})


def on_command(channel, _condition):
    line = channel.readline()
    if not line:
        Gtk.main_quit()
        return False
    try:
        command = json.loads(line)
    except ValueError as err:
        answer({'error': str(err)})
        return True
    kind = command.get('cmd')
    if kind == 'open':
        state['pending'] = {'kind': 'open', 'stage': 'blank', 'url': command['url']}
        view.load_uri('about:blank')
    elif kind == 'goto':
        state['pending'] = {'kind': 'goto'}
        view.load_uri(command['url'])
    elif kind == 'eval':
        view.call_async_javascript_function(command['body'], -1, None, None, None, None, on_evaluated)
    elif kind == 'quit':
        Gtk.main_quit()
        return False
    else:
        answer({'error': f'unknown command {kind}'})
    return True


stdin = GLib.IOChannel.unix_new(sys.stdin.fileno())
GLib.io_add_watch(stdin, GLib.PRIORITY_DEFAULT, GLib.IOCondition.IN | GLib.IOCondition.HUP, on_command)
answer({'ready': True})
Gtk.main()
