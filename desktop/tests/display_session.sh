# Sourced by the shell's integration harnesses: each case gets its own Xvfb display and its own D-Bus
# session, and inside it fresh home and XDG directories.

# Starts Xvfb on a free display, then runs SCRIPT ARGS... again inside `dbus-run-session` with DISPLAY set
# and LARKSPIN_SESSION_WORK naming a fresh work directory; ends the display and removes the directory
# afterwards, and exits with the inner run's status. Call it only outside the session (LARKSPIN_SESSION_WORK
# unset).
run_in_display_session() {
  local script=$1
  shift
  work=$(mktemp -d /tmp/larkspin-session-XXXXXX)
  xvfb_pid=""
  cleanup() {
    [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null || true
    [[ -n "$xvfb_pid" ]] && wait "$xvfb_pid" 2>/dev/null || true
    rm -rf "$work" 2>/dev/null || { sleep 1; rm -rf "$work" || true; }
  }
  trap cleanup EXIT
  # Xvfb picks a free display and writes its number to fd 3.
  Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp -noreset 3>"$work/display" 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [[ -s "$work/display" ]] && break
    sleep 0.1
  done
  if [[ ! -s "$work/display" ]]; then
    echo "Xvfb did not start" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  export DISPLAY=":$(head -n1 "$work/display")"
  export LARKSPIN_SESSION_WORK="$work"
  local status=0
  dbus-run-session -- bash "$script" "$@" || status=$?
  exit "$status"
}

# Inside the session: fresh home, XDG and crash directories under the work directory, and the settings
# every case shares.
enter_session_dirs() {
  work=$LARKSPIN_SESSION_WORK
  mkdir -p "$work/home" "$work/data" "$work/config" "$work/cache" "$work/runtime" "$work/crash"
  chmod 700 "$work/runtime"
  export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_CONFIG_HOME="$work/config" XDG_CACHE_HOME="$work/cache"
  export XDG_RUNTIME_DIR="$work/runtime" LARKSPIN_CRASH_DIR="$work/crash"
  # The test hooks also leave the update check without a host, so nothing leaves the loopback range.
  export LARKSPIN_TEST_HOOKS=1 LARKSPIN_NO_OPEN=1 NO_AT_BRIDGE=1 GDK_BACKEND=x11
  # The engine's sandbox needs user namespaces, which CI containers running as root often lack.
  if [[ "$(id -u)" == 0 ]]; then export WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS=1; fi
}

# Ends every process group named in the array `pids` (each started with setsid, so a shell's web, network
# and GPU processes go with it, even after the shell itself was killed) and waits until each group is gone.
end_process_groups() {
  local pid
  for pid in "${pids[@]}"; do kill -9 -- "-$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do
      kill -0 -- "-$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
}

# start_bus_monitor LOG RULE...: starts dbus-monitor on the session bus with the match RULEs, its output in
# LOG, and returns once it monitors: the bus tells a new monitor that it lost its own unique name, and every
# message routed after that is in LOG. Adds the monitor to `pids`; calls the case's `fail` when it does not
# come up.
start_bus_monitor() {
  local log=$1
  shift
  setsid dbus-monitor --session "$@" >"$log" 2>&1 &
  pids+=("$!")
  local deadline=$((SECONDS + 20))
  until grep -q 'member=NameLost' "$log" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the bus monitor did not start: $(cat "$log" 2>/dev/null)"
    sleep 0.1
  done
}

# start_shell N [ARGS...]: starts the shell with its standard error in shell-N.log; sets $shell_pid. Needs `shell_exe`,
# `work` and the array `pids`.
start_shell() {
  local n=$1
  shift
  setsid "$shell_exe" "$@" 2>"$work/shell-$n.log" >/dev/null &
  shell_pid=$!
  pids+=("$shell_pid")
}

# wait_for_line N TEXT SECONDS: waits until shell-N.log holds a line equal to TEXT; else calls the case's
# `fail`.
wait_for_line() {
  local deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    grep -qxF -- "$2" "$work/shell-$1.log" 2>/dev/null && return 0
    sleep 0.2
  done
  fail "no line \"$2\" within $3 s"
}
