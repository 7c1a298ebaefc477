#!/usr/bin/env bash
# The shell's memory and first paint with a conversation of 10 000 messages open, against MiniBrowser
# (Debian's WebKitGTK MiniBrowser, given the shell's engine settings where it can take them) and Chromium
# (Debian's chromium, as an application window of the page: --app=<address>) showing the same signed-in
# page: PSS of each browser's whole process tree and its anonymous part once the conversation is open and
# settled, and the time until the conversation's rows were first painted (reported by paint-probe.js in
# the page); after a warm-up round, medians of RUNS rounds (each in another order of the three), with their
# spread, and the ratios.
#
#   bash bench/shell/conversation-memory.sh        (RUNS=5, SETTLE_S=20, MESSAGES=... to change the run;
#                                                   SHOTS=DIR keeps a screenshot of every run)
#
# shell-session.sh (beside this file) builds the shell with the probe in its page and holds the display,
# the session bus and the keyring; conversation-memory.ts does the rest (see its header).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
minibrowser=${MINIBROWSER:-/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser}
[[ -x "$minibrowser" ]] || { echo "bench: no MiniBrowser at $minibrowser" >&2; exit 1; }
exec bash "$here/shell-session.sh" conversation "$here/paint-probe.js" "$here/conversation-memory.ts"
