#!/usr/bin/env bash
# Send to render in both engines: Chromium (playwright-core) and WebKitGTK in the shell itself, which this
# builds with the bench's probe in its page (shell-session.sh, in bench/shell, also holds the display, the
# session bus and the keyring the shell needs). The probe reports to a loopback collector of the bench, on a
# port chosen here and written into the probe; window-damage.py (bench/shell, Debian's python3-xlib) watches
# the shell's window in that display for the rows on the screen. Arguments go to send-to-render.ts (see its header):
#
#   bash bench/web/send-to-render.sh [--rate 100] [--seconds 5] [--sizes 2000,10000] [--engines chromium,webkit]
#                                    [--rounds 2] [--profile DIR] [--shots DIR]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
probe=$(mktemp /tmp/tidewren-s2r-probe-XXXXXX.js)
trap 'rm -f "$probe"' EXIT
(cd "$root" && node --import tsx -e "
  import('./bench/web/send-to-render-probe.ts').then(({ PAGE_PROBE }) => {
    process.stdout.write('window.__name = window.__name || ((f) => f);\n(' + PAGE_PROBE + ')(' + JSON.stringify('http://127.0.0.1:$port') + ');\n');
  });") >"$probe"
[[ -s "$probe" ]] || { echo "bench: the probe was not written" >&2; exit 1; }
LARKSPIN_BENCH_COLLECTOR_PORT=$port bash "$root/bench/shell/shell-session.sh" send-to-render "$probe" "$here/send-to-render.ts" "$@"
