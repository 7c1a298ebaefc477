#!/usr/bin/python3
# The paints of a process's window as they reach the display, with the page's mark on each: on every X
# DAMAGE of its top-level window (the viewable window of the root whose _NET_WM_PID is the process), the
# colour of the bench probe's mark square at the window's bottom right corner, read once the damages that
# have come are taken in. One line a reading on standard output as it comes: the wall clock once the pixel
# is read, in ms since the epoch (the clock of the page's `performance.timeOrigin + performance.now()` on
# this machine), the X server's own times of the first and the last damage taken in before it (when the
# server drew them, on the same clock), and the mark (the colour as a number, red most significant). The
# mark was drawn by one of those damages or by a draw between the last and the reading. Debian's
# python3-xlib, in the display of the bench:
#
#   /usr/bin/python3 bench/shell/window-damage.py --pid PID [--shots DIR]
#
# It prints "ready" once it watches, and runs until it is ended. `--shots DIR` also writes the lower
# 400 pixels of the window at each reading, as DIR/<ms>-<mark>.ppm: to check by eye that a row taken as
# painted at a reading is on it.
import argparse
import os
import sys
import time

from Xlib import X, display
from Xlib.ext import damage

parser = argparse.ArgumentParser()
parser.add_argument('--pid', type=int, required=True)
parser.add_argument('--shots', default='')
args = parser.parse_args()

d = display.Display()
if not d.has_extension('DAMAGE'):
    sys.exit('window-damage: the display has no DAMAGE extension')
d.damage_query_version()
root = d.screen().root
NET_WM_PID = d.intern_atom('_NET_WM_PID')


def top_level():
    """The process's largest viewable top-level window, or None."""
    best, area = None, 0
    for w in root.query_tree().children:
        try:
            prop = w.get_full_property(NET_WM_PID, X.AnyPropertyType)
            if not prop or prop.value[0] != args.pid or w.get_attributes().map_state != X.IsViewable:
                continue
            g = w.get_geometry()
        except Exception:  # gone meanwhile
            continue
        if g.width * g.height > area:
            best, area = w, g.width * g.height
    return best


# The bench starts this once the page is up; the window may still be on its way.
until = time.monotonic() + 30
window = top_level()
while window is None and time.monotonic() < until:
    time.sleep(0.05)
    window = top_level()
if window is None:
    sys.exit(f'window-damage: no viewable window of pid {args.pid}')

window.damage_create(damage.DamageReportRawRectangles)
geometry = window.get_geometry()
d.sync()
print('ready', flush=True)


def read(x, y, width, height):
    """The window's pixels as red, green, blue bytes (the image is blue, green, red, unused)."""
    data = window.get_image(x, y, width, height, X.ZPixmap, 0xFFFFFFFF).data
    pixels = bytearray(width * height * 3)
    pixels[0::3], pixels[1::3], pixels[2::3] = data[2::4], data[1::4], data[0::4]
    return pixels


def wall(timestamp):
    """The X server's time of an event (CLOCK_MONOTONIC in ms, 32 bits) on the wall clock."""
    mono, now = time.clock_gettime(time.CLOCK_MONOTONIC) * 1000, time.time() * 1000
    return now - (int(mono) - timestamp) % 2**32 - (mono - int(mono))


# Damages are the only events this connection asks for.
while True:
    first = wall(d.next_event().timestamp)
    last = first
    # The damages already here: one reading after them all.
    while d.pending_events():
        last = wall(d.next_event().timestamp)
    r, g, b = read(geometry.width - 2, geometry.height - 2, 1, 1)
    at = time.time() * 1000
    mark = (r << 16) | (g << 8) | b
    print(f'{at:.2f} {first:.2f} {last:.2f} {mark}', flush=True)
    if args.shots:
        height = min(400, geometry.height)
        with open(os.path.join(args.shots, f'{at:.1f}-{mark}.ppm'), 'wb') as f:
            f.write(b'P6 %d %d 255\n' % (geometry.width, height) + read(0, geometry.height - height, geometry.width, height))
