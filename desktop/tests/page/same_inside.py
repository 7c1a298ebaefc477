#!/usr/bin/python3
# Compares two pictures inside a box:
#
#   same_inside.py A.png B.png LEFT TOP RIGHT BOTTOM
#
# The box is taken 12 pixels in from each side (the dialog's rounded corners and shadow). A pixel differs
# when one of its colours does by more than 24 of 255: the engine blends the translucent edges of the
# dialog's controls a few steps differently from one drawing to the next, while anything of the page that
# shows through (a scroll bar's thumb on the dialog's paper) stands out by far more. Prints how many pixels
# differ and where; exit status 1 when any does.
import sys

import gi

gi.require_version("GdkPixbuf", "2.0")
from gi.repository import GdkPixbuf  # noqa: E402

a, b = (GdkPixbuf.Pixbuf.new_from_file(p) for p in sys.argv[1:3])
left, top, right, bottom = (int(v) for v in sys.argv[3:7])
inset = 12
left, top = max(left + inset, 0), max(top + inset, 0)
right, bottom = min(right - inset, a.get_width()), min(bottom - inset, a.get_height())
pa, pb = a.get_pixels(), b.get_pixels()
stride, n = a.get_rowstride(), a.get_n_channels()
differ = []
for y in range(top, bottom):
    row = y * stride
    for x in range(left, right):
        i = row + x * n
        if max(abs(pa[i + k] - pb[i + k]) for k in range(3)) > 24:
            differ.append((x, y))
if differ:
    xs, ys = [p[0] for p in differ], [p[1] for p in differ]
    print("%d pixels differ, within x %d-%d, y %d-%d" % (len(differ), min(xs), max(xs), min(ys), max(ys)))
    sys.exit(1)
print("the same inside x %d-%d, y %d-%d" % (left, right, top, bottom))
