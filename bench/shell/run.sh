#!/usr/bin/env bash
# The shell against the bare engine (Debian's WebKitGTK MiniBrowser), both showing the same page:
#   - memory: proportional set size (PSS) of the whole process tree (UI, web, network and GPU processes),
#     5 s after the first paint;
#   - time to first paint: from starting the process until the window shows the page.
# Each figure is the median of RUNS runs, printed next to the reference measured in the same run, and as a
# ratio. The shell is measured twice: with the engine's default hardware-acceleration policy and with
# compositing off (LARKSPIN_HW_ACCELERATION=never).
#
#   bench/shell/run.sh            (RUNS=5 bench/shell/run.sh for more runs)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
runs=${RUNS:-3}
minibrowser=${MINIBROWSER:-/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser}
build="$root/build-bench"

if [[ "${LARKSPIN_BENCH_INNER:-}" != 1 ]]; then
  [[ -x "$minibrowser" ]] || { echo "bench: no MiniBrowser at $minibrowser" >&2; exit 1; }
  # A build of its own that embeds the bench page in place of the application's page.
  # The update host on a closed loopback port: the shell's background check never leaves the machine.
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLARKSPIN_TEST_HOOKS=OFF \
    -DLARKSPIN_UPDATE_HOST=https://127.0.0.1:9 -DLARKSPIN_WEB_DIST="$here/page" >/dev/null
  cmake --build "$build" --target larkspin_desktop larkspin_x11_probe >/dev/null
  work=$(mktemp -d /tmp/larkspin-bench-XXXXXX)
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>/dev/null &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true; wait $xvfb_pid 2>/dev/null || true; rm -rf "$work"' EXIT
  for _ in $(seq 100); do [[ -s "$work/display" ]] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$work/display")" LARKSPIN_BENCH_INNER=1 LARKSPIN_BENCH_WORK="$work"
  dbus-run-session -- bash "$0"
  exit $?
fi

work=$LARKSPIN_BENCH_WORK
probe="$build/desktop/larkspin_x11_probe"
shell_exe=$(find "$build/desktop" -maxdepth 1 -type f -name tidewren -perm -u+x | head -n1)
mkdir -p "$work/home" "$work/runtime"
chmod 700 "$work/runtime"
export HOME="$work/home" XDG_RUNTIME_DIR="$work/runtime" XDG_DATA_HOME="$work/home/data"
export XDG_CACHE_HOME="$work/home/cache" XDG_CONFIG_HOME="$work/home/config" NO_AT_BRIDGE=1
export LARKSPIN_CRASH_DIR="$work/crash" LARKSPIN_SERVER="http://127.0.0.1:9"
if [[ "$(id -u)" == 0 ]]; then export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1; fi

# The same page over loopback HTTP for MiniBrowser.
port=$((20000 + RANDOM % 40000))
node -e '
  const http = require("http"), fs = require("fs");
  const page = fs.readFileSync(process.argv[1]);
  http.createServer((q, r) => { r.writeHead(200, {"content-type": "text/html; charset=utf-8"}); r.end(page); })
    .listen(Number(process.argv[2]), "127.0.0.1");
' "$here/page/index.html" "$port" &
server_pid=$!
trap 'kill $server_pid 2>/dev/null || true' EXIT
sleep 0.5

now_ms() { date +%s%3N; }

descendants() {
  local pid=$1 child
  echo "$pid"
  for child in $(ps -o pid= --ppid "$pid" 2>/dev/null); do descendants "$child"; done
}

pss_kib() {
  local total=0 pid kib
  for pid in $(descendants "$1"); do
    kib=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kib:-0}))
  done
  echo "$total"
}

# measure NAME COMMAND...: prints "paint_ms pss_kib" for one run.
measure() {
  local start pid colors paint=""
  start=$(now_ms)
  "$@" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1500); do
    colors=$("$probe" colors 2>/dev/null || echo 0)
    if ((colors >= 40)); then paint=$(($(now_ms) - start)); break; fi
    sleep 0.02
  done
  [[ -n "$paint" ]] || { echo "bench: no first paint for $*" >&2; kill -9 $(descendants "$pid") 2>/dev/null; exit 1; }
  sleep 5
  local pss
  pss=$(pss_kib "$pid")
  kill -9 $(descendants "$pid") 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  rm -rf "$work/crash"
  sleep 0.5
  echo "$paint $pss"
}

median() { sort -n | awk '{a[NR]=$1} END {print (NR % 2) ? a[(NR+1)/2] : (a[NR/2] + a[NR/2+1]) / 2}'; }

declare -A paint pss
for variant in minibrowser shell shell_no_compositing; do
  paints=() sizes=()
  for _ in $(seq "$runs"); do
    case $variant in
      minibrowser) result=$(measure "$minibrowser" "http://127.0.0.1:$port/") ;;
      shell) result=$(measure env -u LARKSPIN_HW_ACCELERATION "$shell_exe") ;;
      shell_no_compositing) result=$(measure env LARKSPIN_HW_ACCELERATION=never "$shell_exe") ;;
    esac
    paints+=("${result% *}")
    sizes+=("${result#* }")
  done
  paint[$variant]=$(printf '%s\n' "${paints[@]}" | median)
  pss[$variant]=$(printf '%s\n' "${sizes[@]}" | median)
done

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }
printf '%-34s %12s %14s\n' "" "first paint" "PSS (tree)"
printf '%-34s %9s ms %10s KiB\n' "MiniBrowser (reference)" "${paint[minibrowser]}" "${pss[minibrowser]}"
printf '%-34s %9s ms %10s KiB\n' "shell" "${paint[shell]}" "${pss[shell]}"
printf '%-34s %9s ms %10s KiB\n' "shell, compositing off" "${paint[shell_no_compositing]}" \
  "${pss[shell_no_compositing]}"
echo "memory ratio shell / MiniBrowser: $(ratio "${pss[shell]}" "${pss[minibrowser]}")"
echo "first-paint ratio shell / MiniBrowser: $(ratio "${paint[shell]}" "${paint[minibrowser]}")"
echo "memory ratio shell with compositing off / MiniBrowser: $(ratio "${pss[shell_no_compositing]}" "${pss[minibrowser]}")"
echo "first-paint ratio shell with compositing off / MiniBrowser: $(ratio "${paint[shell_no_compositing]}" "${paint[minibrowser]}")"
