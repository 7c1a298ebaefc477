# Sourced by the page-in-the-shell harnesses, inside the display session (display_session.sh): the case's
# directories and settings, the substitute server on a loopback port of its own, its API through curl, the
# keyring, and the shell's start, stop and log. Expects `repo` and `shell_exe` to be set.

enter_session_dirs
export LARKSPIN_NOTIFY_PRETEND=1
unset LARKSPIN_IT_PROBE
# The server's address is known once it listens (start_server); cases start it before the shell.
port=""
server=""

pids=()
keyring_pid=""
finish() {
  if [[ -n "$keyring_pid" ]]; then
    kill -CONT "$keyring_pid" 2>/dev/null || true
    kill "$keyring_pid" 2>/dev/null || true
  fi
  end_process_groups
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
# start_server: the server on a port the system picks, so that cases running side by side never meet; sets
# port and server, and the shell's LARKSPIN_SERVER, from the address the server says it listens on.
start_server() {
  (cd "$repo" && TIDEWREN_PORT=0 TIDEWREN_DB=:memory: TIDEWREN_TEST_MODE=1 \
    exec setsid node --import tsx server/src/main.ts) >"$work/server.log" 2>&1 &
  local pid=$!
  pids+=("$pid")
  local deadline=$((SECONDS + 60)) line=""
  until line=$(grep -m1 '^tidewren server listening on http://127\.0\.0\.1:[0-9]*$' "$work/server.log"); do
    kill -0 "$pid" 2>/dev/null || fail "the server ended before it listened"
    ((SECONDS < deadline)) || fail "the server did not start"
    sleep 0.2
  done
  port=${line##*:}
  server="http://127.0.0.1:$port"
  export LARKSPIN_SERVER="$server"
  keyring_attributes=(xdg:schema app.tidewren.desktop.Secret service app.tidewren.desktop account "session@$server")
  curl -sf -o /dev/null "$server/api/auth/config" || fail "the server does not answer"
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

# badge_of TOKEN: the launcher count the page shows for the server's conversation list of that member:
# unread direct messages plus unread mentions elsewhere, muted and archived conversations left out.
badge_of() {
  api "$1" GET /conversations | python3 -c "
import json, sys
total = 0
for c in json.load(sys.stdin)['conversations']:
    if c.get('muted') or c.get('archived'):
        continue
    total += (c.get('unreadCount') if c['kind'] == 'dm' else c.get('unreadMentions')) or 0
print(total)"
}

# launcher_count: the count of the last launcher signal in bus.log (empty before the first).
launcher_count() { grep -oE 'int64 [0-9]+' "$work/bus.log" 2>/dev/null | tail -n 1 | cut -d' ' -f2; }

# wait_launcher_count N SECONDS: waits until the last launcher signal on the bus carries the count N.
wait_launcher_count() {
  local deadline=$((SECONDS + $2))
  until [[ "$(launcher_count)" == "$1" ]]; do
    ((SECONDS < deadline)) || fail "the launcher count is \"$(launcher_count)\", wanted $1 within $2 s"
    sleep 0.2
  done
}

# wait_page_lists SECONDS: waits until the page has Ada's conversation list: the launcher then shows the
# count of the server's list, which the demo data makes more than the 0 the page starts with. Needs a bus
# monitor of the launcher signals in bus.log. Sets badge to that count.
wait_page_lists() {
  local deadline=$((SECONDS + $1))
  while :; do
    badge=$(badge_of "$ada_token")
    ((badge > 0)) || fail "nothing is unread for Ada: the page's first count cannot be told from its list's"
    [[ "$(launcher_count)" == "$badge" ]] && return 0
    ((SECONDS < deadline)) || fail "the launcher count is \"$(launcher_count)\", the list's is $badge after $1 s"
    sleep 0.3
  done
}

# server_answers PATH: the statuses the server answered the requests of PATH with, in order; a PATH ending
# in "*" stands for every path that begins with what comes before it.
server_answers() {
  python3 -c "
import json, sys
want = sys.argv[2]
matches = (lambda p: p.startswith(want[:-1])) if want.endswith('*') else (lambda p: p == want)
asked, answers = set(), []
for line in open(sys.argv[1]):
    try:
        entry = json.loads(line)
    except ValueError:
        continue
    if matches(entry.get('req', {}).get('path', '')):
        asked.add(entry['reqId'])
    elif entry.get('reqId') in asked and 'res' in entry:
        answers.append(str(entry['res']['statusCode']))
print(' '.join(answers))" "$work/server.log" "$1"
}

# update_answers: the statuses the server answered the shell's update checks with, in order.
update_answers() { server_answers '/larkspin/latest/*'; }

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

# The item the shell reads: its schema name, service and account (the account names the server, so
# start_server sets these).
keyring_attributes=()
store_token() {
  printf '%s' "$1" | secret-tool store --label="Tidewren sign-in (session@$server)" "${keyring_attributes[@]}" ||
    fail "could not store the token"
}
stored_token() { secret-tool lookup "${keyring_attributes[@]}" 2>/dev/null || true; }

# ---- the shell
stop_shell() {
  kill -TERM "$shell_pid" 2>/dev/null || true
  local deadline=$((SECONDS + 30))
  while kill -0 "$shell_pid" 2>/dev/null; do
    ((SECONDS < deadline)) || fail "the shell did not end"
    sleep 0.2
  done
  kill -9 -- "-$shell_pid" 2>/dev/null || true
}

# wait_for_match N REGEX SECONDS: waits for a line of shell-N.log matching the extended REGEX.
wait_for_match() {
  local deadline=$((SECONDS + $3))
  while ((SECONDS < deadline)); do
    grep -qE -- "$2" "$work/shell-$1.log" 2>/dev/null && return 0
    sleep 0.2
  done
  fail "no line matching \"$2\" within $3 s"
}

# ---- the window's focus (X11, through xdotool)
# shell_windows: the ids of the shell's visible top-level windows (its window class).
shell_windows() { xdotool search --onlyvisible --classname app.tidewren.desktop 2>/dev/null || true; }

# focus_shell: gives the input focus to the shell's window, as a click on it would.
focus_shell() {
  local window
  window=$(shell_windows | head -n 1)
  [[ -n "$window" ]] || fail "the shell has no window on screen"
  xdotool windowfocus --sync "$window" || fail "could not focus the shell's window"
}

# focus_away: gives the input focus to the root window, so that the shell's window loses it. The pointer
# leaves the window first: with the focus on the root, GTK counts a window under the pointer as focused.
focus_away() {
  local root
  root=$(xwininfo -root | awk '/Window id:/ {print $4}')
  xdotool mousemove --sync 1279 1023 || fail "could not move the pointer away"
  xdotool windowfocus --sync "$root" || fail "could not move the focus away"
}

# wait_focused SECONDS: waits until one of the shell's windows has the input focus.
wait_focused() {
  local deadline=$((SECONDS + $1)) focused
  while ((SECONDS < deadline)); do
    focused=$(xdotool getwindowfocus 2>/dev/null || true)
    [[ -n "$focused" ]] && shell_windows | grep -qxF "$focused" && return 0
    sleep 0.2
  done
  fail "the shell's window did not get the focus within $1 s"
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

