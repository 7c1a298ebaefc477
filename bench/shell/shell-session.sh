#!/usr/bin/env bash
# What the shell benches share: the shell built with a probe in its page, and a display, a session bus and
# an unlocked keyring to run it in.
#
#   bash bench/shell/shell-session.sh NAME PROBE SCRIPT [ARGUMENTS...]
#
# It builds the shell (RelWithDebInfo, no test hooks, the update host on a closed loopback port) into
# build-bench-NAME, embedding a copy of web/dist (built first when missing; another page build with
# TIDEWREN_BENCH_WEB_DIST=DIR, as the page benches take it) with PROBE, a script file the
# page loads before its own scripts (as /bench-probe.js); the substitute server serves the same copy to the
# browsers a bench runs beside the shell, so every side shows the same page with the same probe. One Xvfb
# display (1280x1024x24) and one D-Bus session with an unlocked gnome-keyring hold the whole run, in which
# SCRIPT (TypeScript, through tsx) runs with ARGUMENTS and with LARKSPIN_BENCH_SHELL (the executable),
# LARKSPIN_BENCH_DIST (the page copy) and LARKSPIN_BENCH_WORK (a directory for its runs) set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
name=$1
probe=$(realpath "$2")
script=$(realpath "$3")
build="$root/build-bench-$name"

if [[ "${LARKSPIN_BENCH_INNER:-}" != 1 ]]; then
  for tool in Xvfb dbus-run-session gnome-keyring-daemon secret-tool xdotool; do
    command -v "$tool" >/dev/null || { echo "bench: $tool is missing (scripts/setup installs it)" >&2; exit 1; }
  done
  dist=${TIDEWREN_BENCH_WEB_DIST:-$root/web/dist}
  if [[ -z "${TIDEWREN_BENCH_WEB_DIST:-}" && ! -f "$dist/index.html" ]]; then (cd "$root" && npm run build -w web >/dev/null); fi
  [[ -f "$dist/index.html" ]] || { echo "bench: no page build in $dist" >&2; exit 1; }
  # A copy of the page, so a rebuild of web/dist during the run changes no side, with the probe loaded
  # before the page's own scripts (a file of the page: its security policy allows the page's own scripts).
  mkdir -p "$build"
  rm -rf "$build/page"
  cp -r "$dist" "$build/page"
  cp "$probe" "$build/page/bench-probe.js"
  sed -i '0,/<script type="module"/s||<script src="/bench-probe.js"></script>\n    &|' "$build/page/index.html"
  grep -q 'bench-probe.js' "$build/page/index.html" || { echo "bench: the probe is not in the page" >&2; exit 1; }
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARKSPIN_TEST_HOOKS=OFF \
    -DLARKSPIN_UPDATE_HOST=https://127.0.0.1:9 -DLARKSPIN_WEB_DIST="$build/page" >/dev/null
  cmake --build "$build" --target larkspin_desktop >/dev/null
  work=$(mktemp -d /tmp/larkspin-bench-XXXXXX)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  [[ -s "$work/display" ]] || { echo "bench: Xvfb did not start" >&2; exit 1; }
  export DISPLAY=":$(head -n1 "$work/display")" LARKSPIN_BENCH_INNER=1 LARKSPIN_BENCH_WORK="$work"
  status=0
  # The bus daemon and the services it starts write to their standard output and error: those go to a
  # log, shown on a failure; the run itself keeps the caller's on fds 4 and 3.
  dbus-run-session -- bash "$0" "$@" 3>&2 4>&1 >"$work/session.log" 2>&1 || status=$?
  if ((status != 0)); then
    echo "---- session log" >&2
    tail -n 40 "$work/session.log" >&2
  fi
  exit "$status"
fi

# ---- inside the session bus
work=$LARKSPIN_BENCH_WORK
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/home/data"
export XDG_CACHE_HOME="$work/home/cache" XDG_CONFIG_HOME="$work/home/config" NO_AT_BRIDGE=1 GDK_BACKEND=x11
# The engine's sandbox needs user namespaces, which containers running as root often lack; both WebKit
# browsers then run without it.
if [[ "$(id -u)" == 0 ]]; then export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1; fi

# A non-empty password creates and unlocks the login keyring without a prompt.
printf 'bench-keyring' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
for _ in $(seq 50); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null | grep -q 'boolean true' && break
  sleep 0.1
done

shell_exe=$(find "$build/desktop" -maxdepth 1 -type f -name tidewren -perm -u+x | head -n1)
[[ -n "$shell_exe" ]] || { echo "bench: no shell executable in $build/desktop" >&2; exit 1; }
cd "$root"
status=0
LARKSPIN_BENCH_SHELL="$shell_exe" LARKSPIN_BENCH_DIST="$build/page" LARKSPIN_BENCH_WORK="$work/runs" \
  node --import tsx "$script" "${@:4}" >&4 2>&3 || status=$?
# The keyring daemon belongs to this session bus; end it with the bus.
keyring_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
  org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null | awk '/uint32/ {print $2}' || true)
[[ -n "$keyring_pid" ]] && kill "$keyring_pid" 2>/dev/null || true
exit "$status"
