#!/usr/bin/env bash
# The real page in the real shell, against the substitute server on loopback, with a real gnome-keyring:
#
#   page_shell.sh CASE SHELL_EXECUTABLE REPO_ROOT
#
# Each case starts its own Xvfb inside its own D-Bus session, fresh XDG directories, an unlocked keyring on
# that bus and a fresh in-memory server, does one thing, and ends every process it started. Nothing drives
# the page's document: the server, the keyring, the bus and the shell's log are watched from outside.
set -Eeuo pipefail
trap 'echo "page_shell.sh: line $LINENO: $BASH_COMMAND failed" >&2' ERR

case_name=$1
shell_exe=$2
repo=$(cd "$3" && pwd)

# shellcheck source=../display_session.sh
source "$(cd "$(dirname "$0")/.." && pwd)/display_session.sh"
if [[ -z "${LARKSPIN_SESSION_WORK:-}" ]]; then
  run_in_display_session "$0" "$@"
fi

# ---------------------------------------------------------------- inside the session
enter_session_dirs
export LARKSPIN_NOTIFY_PRETEND=1
unset LARKSPIN_IT_PROBE
port=$((20000 + RANDOM % 40000))
server="http://127.0.0.1:$port"
export LARKSPIN_SERVER="$server"

pids=()
keyring_pid=""
finish() {
  local pid
  if [[ -n "$keyring_pid" ]]; then
    kill -CONT "$keyring_pid" 2>/dev/null || true
    kill "$keyring_pid" 2>/dev/null || true
  fi
  for pid in "${pids[@]}"; do kill -9 -- "-$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do
    for _ in $(seq 50); do
      kill -0 -- "-$pid" 2>/dev/null || break
      sleep 0.1
    done
  done
}
trap finish EXIT

fail() {
  echo "FAIL: $*" >&2
  [[ -n "${LARKSPIN_PAGE_SHOT:-}" ]] && import -window root "$LARKSPIN_PAGE_SHOT" 2>/dev/null
  local log
  for log in "$work"/shell-*.log "$work/server.log" "$work/bus.log"; do
    [[ -e "$log" ]] || continue
    echo "---- $log" >&2
    tail -n 40 "$log" >&2
  done
  [[ -n "${LARKSPIN_PAGE_KEEP:-}" ]] && cp "$work/server.log" "$LARKSPIN_PAGE_KEEP"
  exit 1
}

# ---- the server and its API
start_server() {
  (cd "$repo" && TIDEWREN_PORT=$port TIDEWREN_DB=:memory: TIDEWREN_TEST_MODE=1 \
    exec setsid node --import tsx server/src/main.ts) >"$work/server.log" 2>&1 &
  pids+=("$!")
  local deadline=$((SECONDS + 60))
  until curl -sf -o /dev/null "$server/api/auth/config"; do
    ((SECONDS < deadline)) || fail "the server did not start"
    sleep 0.2
  done
}

# api TOKEN METHOD PATH [JSON]: prints the answer's body; fails on an HTTP error.
api() {
  local args=(-sS -f -X "$2" "$server/api$3" -H "authorization: Bearer $1")
  [[ $# -ge 4 ]] && args+=(-H 'content-type: application/json' -d "$4")
  curl "${args[@]}" || fail "$2 $3 failed"
}

# sign_in NAME: signs a demo person in with a token session and prints the answer.
sign_in() {
  curl -sS -f -X POST "$server/api/auth/login" -H 'content-type: application/json' \
    -d "{\"email\":\"$1@example.com\",\"password\":\"tidewren-demo\",\"session\":\"token\"}" ||
    fail "sign-in of $1 failed"
}

# json EXPR: prints EXPR applied to the JSON document on standard input (d is the document).
json() { python3 -c "import json,sys; d=json.load(sys.stdin); v=eval('d'+sys.argv[1]); print(v)" "$1"; }

# member_id TOKEN HANDLE
member_id() {
  api "$1" GET /members | python3 -c "import json,sys; print(next(m['memberId'] for m in json.load(sys.stdin)['humans'] if m['handle']==sys.argv[1]))" "$2"
}

# presence TOKEN MEMBER_ID: what the server says of that member's realtime connection (online/offline).
presence() {
  api "$1" GET /org | python3 -c "import json,sys; print(next(n['status'] for n in json.load(sys.stdin)['nodes'] if n['memberId']==sys.argv[1]))" "$2"
}

# wait_presence TOKEN MEMBER_ID STATUS SECONDS
wait_presence() {
  local deadline=$((SECONDS + $4)) now=""
  while ((SECONDS < deadline)); do
    now=$(presence "$1" "$2")
    [[ "$now" == "$3" ]] && return 0
    sleep 0.3
  done
  fail "member $2 is $now, wanted $3 within $4 s"
}

# unread TOKEN CONVERSATION_ID: the member's unread count of that conversation.
unread() {
  api "$1" GET /conversations | python3 -c "import json,sys; print(next(c['unreadCount'] for c in json.load(sys.stdin)['conversations'] if c['id']==sys.argv[1]))" "$2"
}

# login_requests: how many sign-ins the server has answered so far.
login_requests() { grep -c '"/api/auth/login"' "$work/server.log" || true; }

# ---- the keyring
start_keyring() {
  printf 'some-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  for _ in $(seq 50); do
    keyring_pid=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
      awk '/uint32/ {print $2}' || true)
    [[ -n "$keyring_pid" ]] && return 0
    sleep 0.1
  done
  fail "the keyring daemon did not come up"
}

# The item the shell reads: its schema name, service and account.
keyring_attributes=(xdg:schema app.tidewren.desktop.Secret service app.tidewren.desktop account "session@$server")
store_token() {
  printf '%s' "$1" | secret-tool store --label="Tidewren sign-in (session@$server)" "${keyring_attributes[@]}" ||
    fail "could not store the token"
}
stored_token() { secret-tool lookup "${keyring_attributes[@]}" 2>/dev/null || true; }

# ---- the shell
start_shell() {
  local n=$1
  shift
  setsid "$shell_exe" "$@" 2>"$work/shell-$n.log" >/dev/null &
  shell_pid=$!
  pids+=("$shell_pid")
}

stop_shell() {
  kill -TERM "$shell_pid" 2>/dev/null || true
  local deadline=$((SECONDS + 30))
  while kill -0 "$shell_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the shell did not end"
    sleep 0.2
  done
  kill -9 -- "-$shell_pid" 2>/dev/null || true
}

wait_for_line() {
  local deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    grep -qxF -- "$2" "$work/shell-$1.log" 2>/dev/null && return 0
    sleep 0.2
  done
  fail "no line \"$2\" within $3 s"
}

# signed_in_setup: the server, the keyring holding Ada's token, Bruno's token; sets ada_token, workspace,
# bruno_token, ada_member, bruno_member.
signed_in_setup() {
  start_server
  start_keyring
  local answer
  answer=$(sign_in ada)
  ada_token=$(json '["sessionToken"]' <<<"$answer")
  workspace=$(json '["workspaceId"]' <<<"$answer")
  bruno_token=$(sign_in bruno | json '["sessionToken"]')
  ada_member=$(member_id "$bruno_token" ada)
  bruno_member=$(member_id "$bruno_token" bruno)
  store_token "$ada_token"
  [[ "$(stored_token)" == "$ada_token" ]] || fail "the keyring does not hold the token"
  [[ "$(presence "$bruno_token" "$ada_member")" == offline ]] || fail "Ada is online before the shell runs"
}

keychain_down_line="[larkspin] keychain unavailable: session kept in memory for this run"

case "$case_name" in
  boots_signed_in)
    # The page reads the token from the keyring and opens its realtime connection as Ada.
    signed_in_setup
    logins=$(login_requests)
    start_shell 1
    wait_presence "$bruno_token" "$ada_member" online 90
    [[ "$(login_requests)" == "$logins" ]] || fail "the page signed in again"
    if grep -qxF "$keychain_down_line" "$work/shell-1.log"; then fail "the keychain went down"; fi
    ;;

  restart_stays_signed_in)
    signed_in_setup
    logins=$(login_requests)
    start_shell 1
    wait_presence "$bruno_token" "$ada_member" online 90
    stop_shell
    wait_presence "$bruno_token" "$ada_member" offline 30
    start_shell 2
    wait_presence "$bruno_token" "$ada_member" online 90
    [[ "$(login_requests)" == "$logins" ]] || fail "the page signed in again"
    [[ "$(stored_token)" == "$ada_token" ]] || fail "the stored token changed"
    ;;

  direct_message_notifies)
    signed_in_setup
    setsid dbus-monitor --session "type='signal',interface='com.canonical.Unity.LauncherEntry'" \
      >"$work/bus.log" 2>&1 &
    pids+=("$!")
    dm=$(api "$bruno_token" POST /conversations "{\"kind\":\"dm\",\"memberIds\":[\"$ada_member\"]}" | json '["id"]')
    start_shell 1
    wait_presence "$bruno_token" "$ada_member" online 90
    # Let the page settle on its first screen before the message arrives.
    sleep 3
    api "$bruno_token" POST "/conversations/$dm/messages" '{"bodyMd":"ping from bruno"}' >/dev/null
    deadline=$((SECONDS + 30))
    until grep -q '^\[larkspin\] notification requested ' "$work/shell-1.log"; do
      ((SECONDS < deadline)) || fail "no notification within 30 s (unread $(unread "$ada_token" "$dm"))"
      sleep 0.2
    done
    deadline=$((SECONDS + 20))
    until grep -qE 'int64 [1-9][0-9]*' "$work/bus.log"; do
      ((SECONDS < deadline)) || fail "no launcher count of 1 or more on the bus"
      sleep 0.2
    done
    grep -q 'string "application://app.tidewren.desktop.desktop"' "$work/bus.log" || fail "no launcher entry URI"
    # Exactly one, even after the page has had time to repeat itself.
    sleep 3
    count=$(grep -c '^\[larkspin\] notification requested ' "$work/shell-1.log" || true)
    [[ "$count" == 1 ]] || fail "$count notifications for one message"
    grep -qE '^\[larkspin\] notification requested .* link=tidewren://c/'"$workspace/$dm"'(/m_[^ ]+)? ' "$work/shell-1.log" ||
      fail "the notification does not lead to the conversation"
    ;;

  launch_link_opens)
    signed_in_setup
    dm=$(api "$bruno_token" POST /conversations "{\"kind\":\"dm\",\"memberIds\":[\"$ada_member\"]}" | json '["id"]')
    api "$bruno_token" POST "/conversations/$dm/messages" '{"bodyMd":"one"}' >/dev/null
    api "$bruno_token" POST "/conversations/$dm/messages" '{"bodyMd":"two"}' >/dev/null
    (($(unread "$ada_token" "$dm") >= 2)) || fail "the conversation is not unread before the launch"
    start_shell 1 "tidewren://c/$workspace/$dm"
    deadline=$((SECONDS + 90))
    until [[ "$(unread "$ada_token" "$dm")" == 0 ]]; do
      ((SECONDS < deadline)) || fail "the conversation was not opened (unread $(unread "$ada_token" "$dm"))"
      sleep 0.5
    done
    ;;

  keyring_frozen)
    signed_in_setup
    # With registration closed the signed-out page lands on its sign-in form, which asks the server how
    # one signs in.
    curl -sS -f -X POST "$server/api/test/controls" -H 'content-type: application/json' \
      -d '{"registrationOpen":false}' >/dev/null || fail "could not close registration"
    config_before=$(grep -c '"/api/auth/config"' "$work/server.log" || true)
    kill -STOP "$keyring_pid"
    start_shell 1
    wait_for_line 1 "$keychain_down_line" 90
    deadline=$((SECONDS + 60))
    until (($(grep -c '"/api/auth/config"' "$work/server.log" || true) > config_before)); do
      ((SECONDS < deadline)) || fail "the page did not reach its sign-in screen"
      sleep 0.3
    done
    sleep 2
    [[ "$(presence "$bruno_token" "$ada_member")" == offline ]] || fail "the page signed in without the keyring"
    [[ "$(grep -cxF "$keychain_down_line" "$work/shell-1.log")" == 1 ]] || fail "the fallback was not logged once"
    kill -CONT "$keyring_pid"
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[[ -n "${LARKSPIN_PAGE_SHOT:-}" ]] && import -window root "$LARKSPIN_PAGE_SHOT" 2>/dev/null
echo "ok: $case_name"
