#!/usr/bin/python3
# Which of the page's files a WebKitGTK view asks a custom scheme for, and how often, under a cache model: the
# shell serves its page from a scheme of its own, where nothing else sees its requests. Serves a page build
# (plain files, not the shell's Brotli streams) from the scheme "app", registered secure and CORS-enabled like
# the shell's, opens a conversation's address and prints every request with its time from the view's start,
# then the build's files asked for more than once. The page finds no server behind it; its scripts load all the same.
#
#   xvfb-run -a /usr/bin/python3 bench/web/webkit-scheme-requests.py web/dist [document-viewer|web-browser]
import mimetypes
import os
import sys
import time
from collections import Counter

import gi

gi.require_version('Gtk', '3.0')
gi.require_version('WebKit2', '4.1')
from gi.repository import Gio, GLib, Gtk, WebKit2  # noqa: E402

dist = sys.argv[1]
model = sys.argv[2] if len(sys.argv) > 2 else 'document-viewer'
context = WebKit2.WebContext.get_default()
context.set_cache_model({'document-viewer': WebKit2.CacheModel.DOCUMENT_VIEWER, 'web-browser': WebKit2.CacheModel.WEB_BROWSER}[model])
began = time.monotonic()
asked = []


def serve(request):
    path = request.get_path() or '/'
    asked.append(path)
    print(f'{(time.monotonic() - began) * 1000:7.1f} ms  {path}', flush=True)
    file = os.path.join(dist, path.lstrip('/'))
    if not os.path.isfile(file):
        file = os.path.join(dist, 'index.html')
    with open(file, 'rb') as f:
        data = f.read()
    kind = 'text/javascript' if file.endswith('.js') else (mimetypes.guess_type(file)[0] or 'application/octet-stream')
    request.finish(Gio.MemoryInputStream.new_from_bytes(GLib.Bytes.new(data)), len(data), kind)


context.register_uri_scheme('app', serve)
security = context.get_security_manager()
security.register_uri_scheme_as_secure('app')
security.register_uri_scheme_as_cors_enabled('app')
view = WebKit2.WebView(web_context=context)
view.get_settings().set_hardware_acceleration_policy(WebKit2.HardwareAccelerationPolicy.NEVER)
window = Gtk.Window()
window.set_default_size(1280, 800)
window.add(view)
window.show_all()
view.load_uri('app://localhost/c/a-channel')


def done():
    again = {path: n for path, n in Counter(asked).items() if n > 1 and path.startswith('/assets/')}
    print(f'cache model {model}: files of the build asked for more than once: {again or "none"}')
    Gtk.main_quit()


GLib.timeout_add(6000, done)
Gtk.main()
