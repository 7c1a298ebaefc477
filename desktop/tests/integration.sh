#!/usr/bin/env bash
# Integration tests of the real shell: GTK + WebKitGTK under its own Xvfb, inside its own D-Bus session.
#
#   integration.sh CASE SHELL_EXECUTABLE X11_PROBE SNI_HOST [NOTIFICATION_SERVER]
#
# Each case does one thing, has its own time limits, and ends every process it started. Nothing listens on
# the server address the shell is given; the shell never needs it to start.
set -euo pipefail

case_name=$1
shell_exe=$2
probe=$3
sni_host=${4:-}
notification_server=${5:-}
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=display_session.sh
source "$here/display_session.sh"
if [[ -z "${LARKSPIN_SESSION_WORK:-}" ]]; then
  run_in_display_session "$0" "$@"
fi

# ---------------------------------------------------------------- inside the session
enter_session_dirs
# Below the range the system hands out for port 0, where every listening helper of these tests sits, so
# that no case's server answers another case's shell.
port=$((20000 + RANDOM % 12000))
export LARKSPIN_SERVER="http://127.0.0.1:$port"

# Every shell runs in a process group of its own (with its web, network and GPU processes), so that the
# whole tree can be ended, even after the shell itself was killed.
pids=()
finish() { end_process_groups; }
trap finish EXIT

fail() {
  echo "FAIL: $*" >&2
  echo "window: $("$probe" state Tidewren 2>&1 || true)" >&2
  local pid
  for pid in "${pids[@]}"; do
    if kill -0 "$pid" 2>/dev/null; then echo "process $pid: running" >&2; else echo "process $pid: ended" >&2; fi
  done
  for log in "$work"/shell-*.log; do
    [[ -e "$log" ]] || continue
    echo "---- $log" >&2
    tail -n 60 "$log" >&2
  done
  exit 1
}

# wait_for_prefix N PREFIX SECONDS: waits for a line starting with PREFIX and prints it.
wait_for_prefix() {
  local deadline=$((SECONDS + $3)) line
  while ((SECONDS < deadline)); do
    line=$(grep -m1 -F -- "$2" "$work/shell-$1.log" 2>/dev/null || true)
    if [[ -n "$line" && "$line" == "$2"* ]]; then
      printf '%s\n' "$line"
      return 0
    fi
    sleep 0.2
  done
  fail "no line starting \"$2\" within $3 s"
}

# wait_for_state STATE SECONDS: waits until the main window's map state is STATE.
wait_for_state() {
  local deadline=$((SECONDS + $2)) state=""
  while ((SECONDS < deadline)); do
    state=$("$probe" state Tidewren 2>/dev/null || true)
    [[ "$state" == "$1" ]] && return 0
    sleep 0.2
  done
  fail "window state \"$state\", wanted \"$1\" within $2 s"
}

# wait_for_exit PID SECONDS: waits until PID has ended.
wait_for_exit() {
  local deadline=$((SECONDS + $2))
  while ((SECONDS < deadline)); do
    kill -0 "$1" 2>/dev/null || return 0
    sleep 0.2
  done
  fail "process $1 still running after $2 s"
}

# start_tray_host: starts the stand-in tray host; its output goes to tray-host.log.
start_tray_host() {
  setsid "$sni_host" >"$work/tray-host.log" 2>&1 &
  pids+=("$!")
  local deadline=$((SECONDS + 20))
  until grep -qx watching "$work/tray-host.log" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the tray host did not start"
    sleep 0.1
  done
}

# tray_item_name: waits for the shell's tray item to register with the host and prints its bus name.
tray_item_name() {
  local deadline=$((SECONDS + 30)) line
  while ((SECONDS < deadline)); do
    line=$(grep -m1 '^registered ' "$work/tray-host.log" 2>/dev/null || true)
    if [[ -n "$line" ]]; then
      printf '%s\n' "${line#registered }"
      return 0
    fi
    sleep 0.1
  done
  fail "the tray item did not register"
}

# start_notification_server: starts the stand-in notification server; its output goes to notifications.log.
start_notification_server() {
  setsid "$notification_server" >"$work/notifications.log" 2>&1 &
  pids+=("$!")
  local deadline=$((SECONDS + 20))
  until grep -qx watching "$work/notifications.log" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the notification server did not start"
    sleep 0.1
  done
}

# start_frame_server: the tests' own loopback server (frame_server.py) on a port the system picks, made the
# shell's server address; its reports go to frame.log. Call it before the shell starts.
start_frame_server() {
  setsid python3 "$here/frame_server.py" 0 "$here/fixtures/frame.html" "$work/frame.log" >"$work/frame-server.out" 2>&1 &
  pids+=("$!")
  local deadline=$((SECONDS + 20)) line=""
  until line=$(grep -m1 '^listening [0-9]*$' "$work/frame-server.out" 2>/dev/null); do
    ((SECONDS < deadline)) || fail "the frame server did not start: $(cat "$work/frame-server.out")"
    sleep 0.1
  done
  port=${line#listening }
  export LARKSPIN_SERVER="http://127.0.0.1:$port"
}

# expect_page_downloads DIR: the download probe's two files land in DIR, complete, and nothing else does;
# no download is refused.
expect_page_downloads() {
  local dir=$1 deadline
  wait_for_line 1 "[larkspin] test: page downloads started" 60
  deadline=$((SECONDS + 20))
  # The page's two clicks were made before its line; each download's name is chosen (or refused, which
  # is logged) before its file is there, and each file is complete once it holds the page's text.
  until [[ "$(cat "$dir/_con.txt" 2>/dev/null)" == "downloaded by the page" &&
    "$(cat "$dir/_con (1).txt" 2>/dev/null)" == "downloaded by the page" ]]; do
    ((SECONDS < deadline)) || fail "downloads (or their content): $(ls -A "$dir" 2>&1)"
    sleep 0.2
  done
  [[ "$(ls -A "$dir" | wc -l)" == 2 ]] || fail "downloads: $(ls -A "$dir")"
  if grep -qF "download refused" "$work/shell-1.log"; then fail "a download was refused"; fi
}

spool_lines() {
  if [[ -f "$work/crash/panic.spool" ]]; then wc -l <"$work/crash/panic.spool"; else echo 0; fi
}

# kill_web_process: ends the page's web process, a child of the shell, as a crash would.
kill_web_process() {
  local web_pid="" _
  for _ in $(seq 100); do
    web_pid=$(pgrep -P "$shell_pid" -f WebKitWebProcess | head -n1 || true)
    [[ -n "$web_pid" ]] && break
    sleep 0.1
  done
  [[ -n "$web_pid" ]] || fail "no web process under the shell"
  kill -9 "$web_pid"
}

starting_line="[larkspin] starting; account=session@http://127.0.0.1:$port"

case "$case_name" in
  starts)
    start_shell 1
    wait_for_line 1 "$starting_line" 60
    kill -0 "$shell_pid" || fail "the shell ended"
    ;;

  serves_page)
    start_shell 1
    wait_for_line 1 "[larkspin] page loaded" 60
    ;;

  web_process_restarts)
    start_shell 1
    wait_for_line 1 "[larkspin] page loaded" 60
    # The page's web process is a child of the shell; killing it must bring the page back, not leave the
    # last picture standing.
    kill_web_process
    wait_for_prefix 1 "[larkspin] web process ended" 30
    deadline=$((SECONDS + 60))
    while (($(grep -cxF "[larkspin] page loaded" "$work/shell-1.log" || true) < 2)); do
      ((SECONDS < deadline)) || fail "the page did not load again after its web process was killed"
      sleep 0.2
    done
    kill -0 "$shell_pid" || fail "the shell ended"
    ;;

  tooltip_goes)
    # A tooltip of the page goes when a click under it opens a panel, and when the page moves to another
    # of its addresses by itself; the pointer stays where it was throughout.
    export LARKSPIN_IT_PROBE=tooltip
    start_shell 1
    wait_for_line 1 "[larkspin] test: page tooltip ready" 60
    wait_for_state viewable 20
    # wait_for_popups N SECONDS: waits until N popup windows (the tooltip) are on screen.
    wait_for_popups() {
      local deadline=$((SECONDS + $2)) count=""
      while ((SECONDS < deadline)); do
        count=$("$probe" popups)
        [[ "$count" == "$1" ]] && return 0
        sleep 0.1
      done
      fail "$count popup windows on screen, wanted $1"
    }
    [[ "$("$probe" popups)" == 0 ]] || fail "a popup before the pointer came"
    "$probe" hover Tidewren || fail "no window to hover"
    wait_for_popups 1 20
    "$probe" click Tidewren || fail "no window to click"
    wait_for_line 1 "[larkspin] test: page panel open" 20
    wait_for_popups 0 10
    "$probe" click Tidewren || fail "no window to click"
    wait_for_line 1 "[larkspin] test: page panel closed" 20
    "$probe" hover Tidewren || fail "no window to hover"
    wait_for_popups 1 20
    timeout 60 "$shell_exe" tidewren://c/ws1/elsewhere 2>"$work/shell-2.log" >/dev/null || fail "second launch failed"
    wait_for_line 1 "[larkspin] test: page moved elsewhere" 20
    wait_for_popups 0 10
    ;;

  menu_bar_follows_page)
    # The menu bar takes the page's dark colour scheme (and back), and stands mirrored, its titles on the
    # right, once the page chooses Arabic.
    export LARKSPIN_IT_PROBE=appearance
    start_shell 1
    wait_for_line 1 "[larkspin] test: page appearance ready" 60
    wait_for_state viewable 20
    # wait_for_menu_bar TEST SECONDS: waits until `TEST` holds for the menu bar's "BRIGHTNESS LEFT RIGHT".
    wait_for_menu_bar() {
      local deadline=$((SECONDS + $2)) strip="" brightness left right
      while ((SECONDS < deadline)); do
        strip=$("$probe" menubar Tidewren 2>/dev/null || true)
        if [[ -n "$strip" ]]; then
          read -r brightness left right <<<"$strip"
          if eval "$1"; then return 0; fi
        fi
        sleep 0.2
      done
      fail "menu bar \"$strip\" (brightness, left, right colours) never passed: $1"
    }
    wait_for_menu_bar '((brightness > 170 && left > 2 && right <= 2))' 20
    launch_with() {
      timeout 60 "$shell_exe" "tidewren://c/ws1/$1" 2>>"$work/shell-2.log" >/dev/null || fail "second launch failed"
      wait_for_line 1 "[larkspin] test: page appearance $1" 20
    }
    launch_with dark
    wait_for_menu_bar '((brightness < 110 && left > 2 && right <= 2))' 20
    launch_with arabic
    wait_for_menu_bar '((brightness < 110 && right > 2 && left <= 2))' 20
    launch_with light
    wait_for_menu_bar '((brightness > 170 && right > 2 && left <= 2))' 20
    ;;

  web_process_stops)
    # The page's web process ends twice within a minute: the page stays stopped behind a message. Closing
    # the message still leaves ways back: a second launch reloads the page, and so does the View menu's
    # Reload (Ctrl+R) after the next stop.
    start_shell 1
    wait_for_line 1 "[larkspin] page loaded" 60
    # wait_for_count N LINE SECONDS: waits until the log holds LINE N times.
    wait_for_count() {
      local deadline=$((SECONDS + $3))
      while (($(grep -cxF -- "$2" "$work/shell-1.log" || true) < $1)); do
        ((SECONDS < deadline)) || fail "not $1 lines \"$2\" within $3 s"
        sleep 0.2
      done
    }
    # close_message: the message is on screen over the window; Escape closes it without reloading.
    close_message() {
      local deadline=$((SECONDS + 20))
      until [[ "$("$probe" dialog Tidewren)" == open ]]; do
        ((SECONDS < deadline)) || fail "no message on screen"
        sleep 0.1
      done
      "$probe" keys Tidewren Escape || fail "no message to close"
      deadline=$((SECONDS + 20))
      until [[ "$("$probe" dialog Tidewren)" == none ]]; do
        ((SECONDS < deadline)) || fail "the message stayed on screen"
        sleep 0.1
      done
    }
    kill_web_process
    wait_for_count 2 "[larkspin] page loaded" 60
    kill_web_process
    wait_for_count 1 "[larkspin] web process ended again within a minute: waiting for the user to reload" 30
    close_message
    timeout 60 "$shell_exe" 2>"$work/shell-2.log" >/dev/null || fail "second launch failed"
    wait_for_count 3 "[larkspin] page loaded" 60
    kill_web_process
    wait_for_count 2 "[larkspin] web process ended again within a minute: waiting for the user to reload" 30
    close_message
    "$probe" keys Tidewren ctrl+r || fail "no window for the key"
    wait_for_count 4 "[larkspin] page loaded" 60
    kill -0 "$shell_pid" || fail "the shell ended"
    ;;

  writes_marker)
    start_shell 1
    wait_for_line 1 "$starting_line" 60
    [[ -f "$work/crash/running.marker" ]] || fail "no running.marker"
    IFS=$'\t' read -r tag started alive version platform end <"$work/crash/running.marker"
    [[ "$tag" == m1 && "$started" == "$alive" && "$version" == 0.1.33 && "$platform" == linux && "$end" == . ]] ||
      fail "unexpected marker: $(cat -A "$work/crash/running.marker")"
    ;;

  second_launch)
    start_shell 1
    first=$shell_pid
    wait_for_line 1 "[larkspin] page loaded" 60
    "$probe" close Tidewren || fail "no window to close"
    wait_for_state unmapped 20
    second_status=0
    timeout 60 "$shell_exe" tidewren://c/ws1/conv2 --some-flag 2>"$work/shell-2.log" >/dev/null || second_status=$?
    [[ "$second_status" == 0 ]] || fail "second launch ended with status $second_status"
    wait_for_state viewable 20
    kill -0 "$first" || fail "the first instance ended"
    # Its link argument reached the running instance as a deep link.
    wait_for_line 1 "[larkspin] deeplink held until the page is ready tidewren://c/ws1/conv2" 10
    ;;

  launch_link)
    token=Zq7Xv2Lm9Kp4Rt8Wn3Ys6Hb1
    start_shell 1 "tidewren://invite/$token" "TIDEWREN:nonsense"
    wait_for_line 1 "[larkspin] deeplink held until the page is ready tidewren://invite/<redacted>" 60
    wait_for_line 1 "[larkspin] ignored a malformed deep link (BadScheme, 17 bytes)" 10
    if grep -qF "$token" "$work/shell-1.log"; then fail "the invite token was logged"; fi
    ;;

  unclean_exit)
    start_shell 1
    wait_for_line 1 "$starting_line" 60
    kill -9 "$shell_pid"
    wait "$shell_pid" 2>/dev/null || true
    [[ -f "$work/crash/running.marker" ]] || fail "the killed run left no marker"
    start_shell 2
    wait_for_line 2 "[larkspin] previous run ended without a clean shutdown: recorded for the next report" 60
    [[ "$(spool_lines)" == 1 ]] || fail "spool holds $(spool_lines) records"
    IFS=$'\t' read -r tag at version platform thread location message backtrace end <"$work/crash/panic.spool"
    [[ "$tag" == v1 && "$thread" == "<none>" && "$location" == unclean-exit && "$platform" == linux ]] ||
      fail "unexpected record: $(cat "$work/crash/panic.spool")"
    [[ "$message" == "the previous run of 0.1.33 ended without a clean shutdown" ]] || fail "message: $message"
    [[ "$backtrace" == "ran about "*"s; last alive about "*"s before this start" ]] || fail "backtrace: $backtrace"
    ;;

  early_kills_recorded)
    # Twenty runs killed with SIGKILL at random points of their first seconds: every next start records
    # exactly one unclean exit, also when the spool still holds the killed run's own record of its
    # predecessor (no page ever takes the records here). The delays are the test's input and are printed.
    runs=20
    recorded="[larkspin] previous run ended without a clean shutdown: recorded for the next report"
    for ((i = 1; i <= runs + 1; i++)); do
      start_shell "$i"
      if ((i == 1)); then
        # The fresh marker is written before this line.
        wait_for_line 1 "$starting_line" 90
      else
        wait_for_line "$i" "$recorded" 90
        [[ "$(grep -cxF "$recorded" "$work/shell-$i.log")" == 1 ]] || fail "start $i recorded more than once"
        if grep -qF "the panic explains it" "$work/shell-$i.log"; then fail "start $i took a record as a panic"; fi
        [[ "$(spool_lines)" == $((i - 1)) ]] || fail "after start $i the spool holds $(spool_lines) records"
        [[ "$(cut -f6 "$work/crash/panic.spool" | sort -u)" == unclean-exit ]] ||
          fail "not only unclean-exit records: $(cat "$work/crash/panic.spool")"
      fi
      ((i <= runs)) || break
      [[ -f "$work/crash/running.marker" ]] || fail "run $i wrote no marker"
      delay_ms=$((RANDOM % 4000))
      echo "run $i: killed ${delay_ms} ms after its set-up line"
      sleep "$((delay_ms / 1000)).$(printf '%03d' $((delay_ms % 1000)))"
      kill -9 -- "-$shell_pid" 2>/dev/null || kill -9 "$shell_pid"
      wait "$shell_pid" 2>/dev/null || true
    done
    ;;

  native_crash)
    start_shell 1
    wait_for_line 1 "[larkspin] page loaded" 60
    kill -SEGV "$shell_pid"
    wait_for_exit "$shell_pid" 30
    status=0
    wait "$shell_pid" 2>/dev/null || status=$?
    ((status > 128)) || fail "the shell ended with status $status, not by a signal"
    [[ "$(spool_lines)" == 1 ]] || fail "spool holds $(spool_lines) records"
    IFS=$'\t' read -r tag at version platform thread location message backtrace end <"$work/crash/panic.spool"
    [[ "$tag" == v1 && "$version" == 0.1.33 && "$platform" == linux && "$end" == . ]] ||
      fail "unexpected record: $(cat "$work/crash/panic.spool")"
    [[ "$thread" == main ]] || fail "thread: $thread"
    [[ "$message" == *SIGSEGV* ]] || fail "message: $message"
    # A multi-line backtrace: line feeds are escaped as %0A in the spool.
    [[ "$backtrace" == *%0A* ]] || fail "backtrace is not multi-line: $backtrace"
    ;;

  close_hides)
    start_shell 1
    wait_for_line 1 "[larkspin] page loaded" 60
    wait_for_state viewable 20
    "$probe" close Tidewren || fail "no window to close"
    wait_for_state unmapped 20
    # A call that the shell's main loop answers after it has handled the close: a shell that quits when its
    # window is closed answers it no more.
    gdbus call --session --timeout 20 --dest app.tidewren.desktop --object-path /app/tidewren/desktop \
      --method org.gtk.Actions.List >/dev/null || fail "the shell did not answer after its window was closed"
    kill -0 "$shell_pid" || fail "the shell ended after its window was closed"
    [[ -f "$work/crash/running.marker" ]] || fail "the marker went away with the window"
    ;;

  window_keys)
    # The menu bar's keys: Ctrl+W closes (hides) the window, Ctrl+Q quits by the clean-exit rule.
    start_shell 1
    wait_for_line 1 "[larkspin] page loaded" 60
    wait_for_state viewable 20
    "$probe" keys Tidewren ctrl+w || fail "no window for the keys"
    wait_for_state unmapped 20
    kill -0 "$shell_pid" || fail "the shell ended after Ctrl+W"
    [[ -f "$work/crash/running.marker" ]] || fail "the marker went away with the window"
    gdbus call --session --dest app.tidewren.desktop --object-path /app/tidewren/desktop \
      --method org.freedesktop.Application.Activate '{}' >/dev/null || fail "activation refused"
    wait_for_state viewable 20
    "$probe" keys Tidewren ctrl+q || fail "no window for the keys"
    wait_for_exit "$shell_pid" 30
    status=0
    wait "$shell_pid" 2>/dev/null || status=$?
    [[ "$status" == 0 ]] || fail "the shell ended with status $status"
    [[ ! -e "$work/crash/running.marker" ]] || fail "the marker is still there"
    ;;

  reopen_shows)
    start_shell 1
    wait_for_line 1 "[larkspin] page loaded" 60
    "$probe" close Tidewren || fail "no window to close"
    wait_for_state unmapped 20
    # What a launcher does when the application is opened again while it runs.
    gdbus call --session --dest app.tidewren.desktop --object-path /app/tidewren/desktop \
      --method org.freedesktop.Application.Activate '{}' >/dev/null || fail "activation refused"
    wait_for_state viewable 20
    ;;

  terminate_is_clean)
    start_shell 1
    wait_for_line 1 "$starting_line" 60
    [[ -f "$work/crash/running.marker" ]] || fail "no running.marker"
    kill -TERM "$shell_pid"
    wait_for_exit "$shell_pid" 30
    status=0
    wait "$shell_pid" 2>/dev/null || status=$?
    [[ "$status" == 0 ]] || fail "the shell ended with status $status"
    [[ ! -e "$work/crash/running.marker" ]] || fail "the marker is still there"
    start_shell 2
    wait_for_line 2 "$starting_line" 60
    [[ "$(spool_lines)" == 0 ]] || fail "a clean exit was recorded: $(cat "$work/crash/panic.spool")"
    ;;

  tray_click_shows)
    start_tray_host
    start_shell 1
    wait_for_line 1 "[larkspin] page loaded" 60
    item=$(tray_item_name)
    "$probe" close Tidewren || fail "no window to close"
    wait_for_state unmapped 20
    # What the tray host sends for a left click on the icon.
    gdbus call --session --dest "$item" --object-path /StatusNotifierItem \
      --method org.kde.StatusNotifierItem.Activate 10 10 >/dev/null || fail "the item refused Activate"
    wait_for_state viewable 20
    ;;

  tray_menu_quit)
    start_tray_host
    start_shell 1
    wait_for_line 1 "$starting_line" 60
    item=$(tray_item_name)
    layout=$(gdbus call --session --dest "$item" --object-path /MenuBar \
      --method com.canonical.dbusmenu.GetLayout 0 'int32 -1' '[]') || fail "no menu layout"
    [[ "$layout" == *"'Open Tidewren'"* && "$layout" == *"'Quit'"* ]] || fail "menu: $layout"
    [[ -f "$work/crash/running.marker" ]] || fail "no running.marker"
    # Item 2 is "quit".
    gdbus call --session --dest "$item" --object-path /MenuBar \
      --method com.canonical.dbusmenu.Event 2 clicked '<int32 0>' 0 >/dev/null || true
    wait_for_exit "$shell_pid" 30
    status=0
    wait "$shell_pid" 2>/dev/null || status=$?
    [[ "$status" == 0 ]] || fail "the shell ended with status $status"
    [[ ! -e "$work/crash/running.marker" ]] || fail "the marker is still there"
    ;;

  csp_header)
    start_shell 1
    line=$(wait_for_prefix 1 "[larkspin] test: index.html policy header: " 60)
    policy=${line#"[larkspin] test: index.html policy header: "}
    [[ "$policy" == *"default-src 'self'"* ]] || fail "no default-src in: $policy"
    [[ "$policy" == *"frame-ancestors 'none'"* ]] || fail "no frame-ancestors in: $policy"
    [[ "$policy" =~ script-src\ \'self\'\ \'sha256- ]] || fail "no script hashes in: $policy"
    ;;

  page_bridge)
    start_shell 1
    wait_for_line 1 "[larkspin] test: bridge answered pong" 60
    wait_for_line 1 "[larkspin] test: bridge event heard ok" 10
    wait_for_line 1 "[larkspin] test: bridge refused string command no_such_command not allowed" 10
    ;;

  page_commands)
    export LARKSPIN_IT_PROBE=commands LANGUAGE=de_DE:en
    unset LARKSPIN_NOTIFY_PRETEND LARKSPIN_NO_NOTIFY
    start_bus_monitor "$work/bus.log" "interface='org.freedesktop.Notifications',member='Notify'" \
      "type='signal',interface='com.canonical.Unity.LauncherEntry'"
    start_tray_host
    start_shell 1
    wait_for_line 1 "[larkspin] test: page probe done" 60
    p="[larkspin] test: page "
    # The tray follows language_set: German items, and the tooltip for the last count (100).
    item=$(tray_item_name)
    tooltip=$(gdbus call --session --dest "$item" --object-path /StatusNotifierItem \
      --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ToolTip) || fail "no tooltip"
    [[ "$tooltip" == *"99+ ungelesen"* ]] || fail "tooltip: $tooltip"
    layout=$(gdbus call --session --dest "$item" --object-path /MenuBar \
      --method com.canonical.dbusmenu.GetLayout 0 'int32 -1' '[]') || fail "no menu layout"
    [[ "$layout" == *"Beenden"* ]] || fail "menu: $layout"
    # The page gets an object; the order of its members is the answer text's, checked by the unit tests.
    config_line=$(wait_for_prefix 1 "${p}shell_config answered {" 5)
    for member in "\"serverOrigin\":\"http://127.0.0.1:$port\"" "\"apiBase\":\"http://127.0.0.1:$port/api\"" \
      "\"wsBase\":\"ws://127.0.0.1:$port/events\"" '"version":"0.1.33"' '"platform":"linux"' \
      '"updatesEnabled":true' '"systemLocales":["de-DE","en"]'; do
      [[ "$config_line" == *"$member"* ]] || fail "shell_config lacks $member: $config_line"
    done
    wait_for_line 1 "${p}shell_ready answered {\"pendingLinks\":0}" 5
    wait_for_line 1 "${p}crash_take answered []" 5
    wait_for_line 1 "${p}badge_set answered null" 5
    wait_for_line 1 "${p}badge_set refused string invalid args \`count\` for command \`badge_set\`: invalid type: an integer out of range, expected an unsigned 32-bit integer" 5
    wait_for_line 1 "${p}language_set answered null" 5
    wait_for_line 1 "${p}language_set refused string language: unknown" 5
    wait_for_line 1 "${p}notify_show answered true" 5
    wait_for_line 1 "[larkspin] notification requested title_chars=7 body_chars=11 link=tidewren://c/ws1/conv2 shown=true" 5
    wait_for_line 1 "${p}open_external answered null" 5
    wait_for_line 1 "[larkspin] external link allowed (LARKSPIN_NO_OPEN: not opened)" 5
    wait_for_line 1 "${p}open_external refused string not_allowed" 5
    wait_for_line 1 "${p}plugin:event|emit refused string command plugin:event|emit not allowed" 5
    if grep -qF "example.com" "$work/shell-1.log"; then fail "an address was logged"; fi
    # One Notify call with the cleaned title and body, and the launcher counts 7 then 100.
    deadline=$((SECONDS + 10))
    until grep -q 'string "Ann Lee"' "$work/bus.log" && grep -q 'int64 100' "$work/bus.log"; do
      ((SECONDS < deadline)) || { cat "$work/bus.log" >&2; fail "no Notify call or launcher signal on the bus"; }
      sleep 0.2
    done
    [[ "$(grep -c 'member=Notify' "$work/bus.log")" == 1 ]] || fail "not one Notify call"
    grep -q 'string "hello there"' "$work/bus.log" || fail "the body was not cleaned"
    grep -q 'int64 7' "$work/bus.log" || fail "no count 7"
    grep -q 'string "application://app.tidewren.desktop.desktop"' "$work/bus.log" || fail "no launcher entry URI"
    # A link from a second launch reaches the page's listener as shell://link.
    timeout 60 "$shell_exe" tidewren://c/ws1/conv9 2>"$work/shell-2.log" >/dev/null || fail "second launch failed"
    wait_for_line 1 "${p}link {\"url\":\"tidewren://c/ws1/conv9\"}" 20
    [[ "$(grep -c 'conv9' "$work/shell-1.log")" == 2 ]] || fail "the link was not delivered exactly once"
    ;;

  notification_click)
    # Two notifications on screen: a click on each (the server's ActionInvoked for its id and the default
    # action) brings the hidden window forward and opens that notification's own conversation, the older
    # one's too. Only the server that gave the notification its id, for that id and the default action,
    # counts.
    export LARKSPIN_IT_PROBE=notifications
    unset LARKSPIN_NOTIFY_PRETEND LARKSPIN_NO_NOTIFY
    start_notification_server
    start_shell 1
    wait_for_line 1 "[larkspin] test: page notifications shown" 60
    deadline=$((SECONDS + 10))
    until [[ "$(grep -c '^notify ' "$work/notifications.log")" == 2 ]]; do
      ((SECONDS < deadline)) || fail "not two Notify calls: $(cat "$work/notifications.log")"
      sleep 0.1
    done
    bruno=$(grep '^notify .* title=Bruno ' "$work/notifications.log") || fail "no notification from Bruno"
    chiara=$(grep '^notify .* title=Chiara ' "$work/notifications.log") || fail "no notification from Chiara"
    # The page chose German before the notifications, so the action reads as the German tray item.
    [[ "$bruno" == *" app=Tidewren title=Bruno actions=default|Tidewren öffnen hints=desktop-entry=app.tidewren.desktop" ]] ||
      fail "Notify call: $bruno"
    bruno_id=${bruno#notify id=}
    bruno_id=${bruno_id%% *}
    chiara_id=${chiara#notify id=}
    chiara_id=${chiara_id%% *}
    [[ "$bruno_id" != "$chiara_id" ]] || fail "one id for two notifications"
    "$probe" close Tidewren || fail "no window to close"
    wait_for_state unmapped 20
    server=(gdbus call --session --dest org.freedesktop.Notifications --object-path /org/freedesktop/Notifications)
    # Another client's signal, another id and another action: none of them is a click on a notification.
    gdbus emit --session --object-path /org/freedesktop/Notifications \
      --signal org.freedesktop.Notifications.ActionInvoked "$bruno_id" default || fail "could not emit"
    "${server[@]}" --method org.larkspin.TestNotifications.Invoke $((chiara_id + 1000)) default >/dev/null ||
      fail "no Invoke"
    "${server[@]}" --method org.larkspin.TestNotifications.Invoke "$bruno_id" reply >/dev/null || fail "no Invoke"
    # The older notification first: its own conversation opens, not the newer one's.
    "${server[@]}" --method org.larkspin.TestNotifications.Invoke "$bruno_id" default >/dev/null || fail "no Invoke"
    wait_for_state viewable 20
    wait_for_line 1 "[larkspin] test: page link {\"url\":\"tidewren://c/ws1/bruno\"}" 20
    "${server[@]}" --method org.larkspin.TestNotifications.Invoke "$chiara_id" default >/dev/null || fail "no Invoke"
    wait_for_line 1 "[larkspin] test: page link {\"url\":\"tidewren://c/ws1/chiara\"}" 20
    [[ "$(grep -cxF "[larkspin] notification clicked" "$work/shell-1.log")" == 2 ]] || fail "not two clicks"
    links=$(grep '^\[larkspin\] test: page link ' "$work/shell-1.log")
    [[ "$links" == "[larkspin] test: page link {\"url\":\"tidewren://c/ws1/bruno\"}"$'\n'"[larkspin] test: page link {\"url\":\"tidewren://c/ws1/chiara\"}" ]] ||
      fail "links on the page: $links"
    ;;

  launch_link_delivered)
    # A link the shell was started with waits for shell_ready and then reaches the page once.
    export LARKSPIN_IT_PROBE=commands
    start_shell 1 "tidewren://c/ws1/conv7/m9"
    wait_for_line 1 "[larkspin] test: page probe done" 60
    wait_for_line 1 "[larkspin] test: page shell_ready answered {\"pendingLinks\":1}" 5
    wait_for_line 1 "[larkspin] test: page link {\"url\":\"tidewren://c/ws1/conv7/m9\"}" 5
    wait_for_line 1 "[larkspin] deeplink held until the page is ready tidewren://c/ws1/conv7/m9" 5
    [[ "$(grep -c '^\[larkspin\] test: page link ' "$work/shell-1.log")" == 1 ]] || fail "not delivered once"
    ;;

  script_dialogs)
    export LARKSPIN_IT_PROBE=dialogs
    start_shell 1
    wait_for_line 1 "[larkspin] test: page dialogs start" 60
    wait_for_state viewable 20
    # Each dialog is answered with one Return once it is on screen; the page then opens the next one.
    for answer in "confirm true" "prompt draft" "alert returned"; do
      deadline=$((SECONDS + 20))
      until [[ "$("$probe" dialog Tidewren)" == open ]]; do
        ((SECONDS < deadline)) || fail "no dialog on screen for \"$answer\""
        sleep 0.1
      done
      "$probe" enter Tidewren || fail "no dialog to answer for \"$answer\""
      wait_for_line 1 "[larkspin] test: page $answer" 20
    done
    ;;

  file_chooser)
    export LARKSPIN_IT_PROBE=chooser
    mkdir -p "$work/pick"
    echo "picked content" >"$work/pick/upload-me.txt"
    start_shell 1
    wait_for_line 1 "[larkspin] test: page chooser ready" 60
    wait_for_state viewable 20
    "$probe" click Tidewren || fail "no window to click"
    # The web view's own chooser; typing a path opens its location entry.
    wait_for_title_state() {
      local deadline=$((SECONDS + $3)) state=""
      while ((SECONDS < deadline)); do
        state=$("$probe" state "$1" 2>/dev/null || true)
        [[ "$state" == "$2" ]] && return 0
        sleep 0.2
      done
      fail "window \"$1\" is \"$state\", wanted \"$2\""
    }
    wait_for_title_state "Select File" viewable 20
    "$probe" type "Select File" "$work/pick/upload-me.txt" || fail "no chooser to type into"
    wait_for_line 1 "[larkspin] test: page chosen upload-me.txt picked content" 20
    ;;

  frame_refused)
    export LARKSPIN_IT_PROBE=frame LARKSPIN_NOTIFY_PRETEND=1
    start_frame_server
    start_shell 1
    wait_for_line 1 "[larkspin] test: page frame added" 60
    deadline=$((SECONDS + 20))
    until grep -qx "frame done" "$work/frame.log" 2>/dev/null; do
      ((SECONDS < deadline)) || fail "the frame did not report: $(cat "$work/frame.log" 2>/dev/null)"
      sleep 0.2
    done
    grep -qx "handler absent" "$work/frame.log" || fail "the frame saw the handler: $(cat "$work/frame.log")"
    grep -qx "top document blocked" "$work/frame.log" || fail "the frame reached the top document"
    grep -qx "interface blocked" "$work/frame.log" || fail "the frame reached the interface"
    # The page hears from the frame after every attempt and says so through the command channel: a command
    # the frame got through would have reached the shell before this line.
    wait_for_line 1 "[larkspin] test: page frame finished" 20
    if grep -qF "notification requested" "$work/shell-1.log"; then fail "a command from the frame ran"; fi
    ;;

  outside_link)
    export LARKSPIN_IT_PROBE=navigation
    start_frame_server
    start_shell 1
    wait_for_line 1 "[larkspin] test: page still on larkspin://localhost" 60
    # The click: denied and handed to the opener, which LARKSPIN_NO_OPEN keeps from opening it. The
    # server's file in the top frame: denied too, and handed over as well, since the chat server's own
    # pages open in the browser though it is plain http on loopback. The other plain http address does
    # not pass the outside-link gate.
    [[ "$(grep -cx '\[larkspin\] navigation blocked' "$work/shell-1.log")" == 3 ]] || fail "not three navigations blocked"
    [[ "$(grep -cx '\[larkspin\] external link allowed (LARKSPIN_NO_OPEN: not opened)' "$work/shell-1.log")" == 2 ]] ||
      fail "the outside link and the server's page were not handed over once each"
    [[ "$(grep -cx '\[larkspin\] external link refused' "$work/shell-1.log")" == 1 ]] || fail "the http address passed"
    if grep -qF "127.0.0.1:8/" "$work/shell-1.log"; then fail "an address was logged"; fi
    if grep -qF "example.com" "$work/shell-1.log"; then fail "an address was logged"; fi
    if grep -qF "frame.html" "$work/shell-1.log"; then fail "an address was logged"; fi
    ;;

  blob_download)
    export LARKSPIN_IT_PROBE=download
    mkdir -p "$work/downloads"
    printf 'XDG_DOWNLOAD_DIR="%s"\n' "$work/downloads" >"$XDG_CONFIG_HOME/user-dirs.dirs"
    start_shell 1
    expect_page_downloads "$work/downloads"
    ;;

  download_default_folder)
    # A desktop without a user-dirs file: downloads go to ~/Downloads, made for them.
    export LARKSPIN_IT_PROBE=download
    rm -f "$XDG_CONFIG_HOME/user-dirs.dirs"
    [[ ! -e "$HOME/Downloads" ]] || fail "a Downloads folder before the shell ran"
    start_shell 1
    expect_page_downloads "$HOME/Downloads"
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok: $case_name"
