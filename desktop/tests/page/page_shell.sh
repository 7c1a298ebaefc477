#!/usr/bin/env bash
# The real page in the real shell, against the substitute server on loopback, with a real gnome-keyring:
#
#   page_shell.sh CASE SHELL_EXECUTABLE REPO_ROOT [UPDATE_SIGN_TOOL]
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
# shellcheck source=page_session.sh
source "$(cd "$(dirname "$0")" && pwd)/page_session.sh"

# start_proxy_catcher: a stand-in proxy on loopback that writes the first line of every request it gets to
# proxy.log and closes; sets catcher_port.
start_proxy_catcher() {
  setsid python3 -c '
import socket, sys
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(16)
print(server.getsockname()[1], flush=True)
while True:
    peer, _ = server.accept()
    peer.settimeout(5)
    try:
        line = peer.recv(4096).split(b"\r\n", 1)[0].decode("latin-1")
    except OSError:
        line = "(nothing read)"
    with open(sys.argv[1], "a") as log:
        log.write(line + "\n")
    peer.close()' "$work/proxy.log" >"$work/proxy.port" &
  pids+=("$!")
  local deadline=$((SECONDS + 20))
  until [[ -s "$work/proxy.port" ]]; do
    ((SECONDS < deadline)) || fail "the stand-in proxy did not start"
    sleep 0.1
  done
  catcher_port=$(head -n1 "$work/proxy.port")
}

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
    start_bus_monitor "$work/bus.log" "type='signal',interface='com.canonical.Unity.LauncherEntry'"
    dm=$(api "$bruno_token" POST /conversations "{\"kind\":\"dm\",\"memberIds\":[\"$ada_member\"]}" | json '["id"]')
    chiara_token=$(sign_in chiara | json '["sessionToken"]')
    other_dm=$(api "$chiara_token" POST /conversations "{\"kind\":\"dm\",\"memberIds\":[\"$ada_member\"]}" | json '["id"]')
    start_shell 1
    wait_presence "$bruno_token" "$ada_member" online 90
    # The message arrives once the page knows the conversation.
    wait_page_lists 60
    api "$bruno_token" POST "/conversations/$dm/messages" '{"bodyMd":"ping from bruno"}' >/dev/null
    deadline=$((SECONDS + 30))
    until grep -q '^\[larkspin\] notification requested ' "$work/shell-1.log"; do
      ((SECONDS < deadline)) || fail "no notification within 30 s (unread $(unread "$ada_token" "$dm"))"
      sleep 0.2
    done
    # The launcher counts the new message.
    wait_launcher_count $((badge + 1)) 20
    grep -q 'string "application://app.tidewren.desktop.desktop"' "$work/bus.log" || fail "no launcher entry URI"
    # Exactly one: a later message from Chiara is notified after anything the page does again for Bruno's.
    api "$chiara_token" POST "/conversations/$other_dm/messages" '{"bodyMd":"ping from chiara"}' >/dev/null
    wait_for_match 1 '^\[larkspin\] notification requested .* link=tidewren://c/'"$workspace/$other_dm"'(/m_[^ ]+)? ' 30
    count=$(grep -c '^\[larkspin\] notification requested ' "$work/shell-1.log" || true)
    [[ "$count" == 2 ]] || fail "$((count - 1)) notifications for one message"
    [[ "$(grep -cE '^\[larkspin\] notification requested .* link=tidewren://c/'"$workspace/$dm"'(/m_[^ ]+)? ' \
      "$work/shell-1.log")" == 1 ]] || fail "the notification does not lead to the conversation"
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

  notification_focus_opens | notification_late_focus_ignored)
    # A direct message arrives while the window is in the background; coming back to the application
    # opens it only while its notification is fresh (15 s). The late case shortens that lifetime to 0 ms
    # (the shell's setting for tests), so that any return is late; the rule at its edge, 15 s against
    # 15 s and 1 ms, is the unit tests' (focus_test.cpp).
    if [[ "$case_name" == notification_late_focus_ignored ]]; then
      export LARKSPIN_NOTIFY_LINK_TTL_MS_FOR_TESTING=0
    fi
    signed_in_setup
    start_bus_monitor "$work/bus.log" "type='signal',interface='com.canonical.Unity.LauncherEntry'"
    dm=$(api "$bruno_token" POST /conversations "{\"kind\":\"dm\",\"memberIds\":[\"$ada_member\"]}" | json '["id"]')
    unread_before=$(unread "$ada_token" "$dm")
    start_shell 1
    wait_presence "$bruno_token" "$ada_member" online 90
    wait_page_lists 60
    # Ada is in the application, then turns to something else.
    focus_shell
    wait_focused 20
    focus_away
    api "$bruno_token" POST "/conversations/$dm/messages" '{"bodyMd":"are you there?"}' >/dev/null
    notified='^\[larkspin\] notification requested .* link=tidewren://c/'"$workspace/$dm"'(/m_[^ ]+)? '
    wait_for_match 1 "$notified" 30
    # A second message is notified after anything the page did about the first; had it read the
    # conversation meanwhile, fewer than both would be unread.
    api "$bruno_token" POST "/conversations/$dm/messages" '{"bodyMd":"still there?"}' >/dev/null
    deadline=$((SECONDS + 30))
    until (($(grep -cE "$notified" "$work/shell-1.log" || true) >= 2)); do
      ((SECONDS < deadline)) || fail "no notification of the second message within 30 s"
      sleep 0.2
    done
    wait_launcher_count $((badge + 2)) 20
    [[ "$(unread "$ada_token" "$dm")" == $((unread_before + 2)) ]] ||
      fail "the conversation was read while the window was in the background"
    # Back through the launcher: a second launch without arguments hands over to the running shell.
    timeout 60 "$shell_exe" 2>"$work/shell-2.log" >/dev/null || fail "the second launch failed"
    wait_focused 20
    if [[ "$case_name" == notification_focus_opens ]]; then
      deadline=$((SECONDS + 30))
      until [[ "$(unread "$ada_token" "$dm")" == 0 ]]; do
        ((SECONDS < deadline)) || fail "coming back did not open the conversation (unread $(unread "$ada_token" "$dm"))"
        sleep 0.3
      done
      grep -qF "deeplink delivered tidewren://c/$workspace/$dm" "$work/shell-1.log" ||
        fail "the conversation was not opened by the notification's link"
    else
      # The shell says when it drops the link; the page then opens a channel by a link handed over later,
      # so it has had its chance to act on anything before.
      wait_for_match 1 '^\[larkspin\] notification link expired after [0-9]+ ms$' 20
      if grep -qF "deeplink delivered tidewren://c/$workspace/$dm" "$work/shell-1.log"; then
        fail "a stale notification opened its conversation"
      fi
      channel=$(api "$ada_token" GET /conversations |
        python3 -c "import json,sys; print(next(c['id'] for c in json.load(sys.stdin)['conversations'] if c['kind']=='channel' and c['unreadCount']>0))")
      timeout 60 "$shell_exe" "tidewren://c/$workspace/$channel" 2>"$work/shell-3.log" >/dev/null ||
        fail "the third launch failed"
      deadline=$((SECONDS + 30))
      until [[ "$(unread "$ada_token" "$channel")" == 0 ]]; do
        ((SECONDS < deadline)) || fail "the channel's link did not open it (unread $(unread "$ada_token" "$channel"))"
        sleep 0.3
      done
      [[ "$(unread "$ada_token" "$dm")" == $((unread_before + 2)) ]] || fail "the conversation was read after a late return"
    fi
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
    # The sign-in screen shows once the page has asked the server who is signed in, so its request comes
    # after that answer: every answer to that question was "nobody", and Ada has no realtime connection.
    me_answers=$(server_answers /api/me | tr ' ' '\n' | sort -u | xargs)
    [[ "$me_answers" == 401 ]] || fail "the page's questions who is signed in were answered: \"$me_answers\""
    [[ "$(presence "$bruno_token" "$ada_member")" == offline ]] || fail "the page signed in without the keyring"
    [[ "$(grep -cxF "$keychain_down_line" "$work/shell-1.log")" == 1 ]] || fail "the fallback was not logged once"
    kill -CONT "$keyring_pid"
    ;;

  demo_updates_stay_local)
    # The demo as a person starts it (scripts/run, no test hooks): its server on a port of its own and the
    # shell against it. Anything of it that asks an address off this machine meets a stand-in proxy that
    # writes down what it was asked and answers nothing; the update check 10 s after set-up goes to the
    # demo's own server, which answers that nothing is newer.
    start_proxy_catcher
    export https_proxy="http://127.0.0.1:$catcher_port" http_proxy="http://127.0.0.1:$catcher_port"
    export HTTPS_PROXY=$https_proxy HTTP_PROXY=$http_proxy no_proxy=127.0.0.1,localhost,::1 NO_PROXY=127.0.0.1,localhost,::1
    unset LARKSPIN_TEST_HOOKS LARKSPIN_SERVER LARKSPIN_UPDATE_HOST LARKSPIN_UPDATE_PUBKEY
    demo_port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    (cd "$repo" && LARKSPIN_BUILD_DIR="$(dirname "$(dirname "$shell_exe")")" TIDEWREN_PORT=$demo_port TIDEWREN_LOG=1 \
      exec setsid scripts/run) >"$work/server.log" 2>"$work/shell-1.log" &
    pids+=("$!")
    wait_for_match 1 '^run: starting the shell against http://127\.0\.0\.1:'"$demo_port"'$' 240
    deadline=$((SECONDS + 90))
    until [[ "$(update_answers)" != "" || -s "$work/proxy.log" ]]; do
      ((SECONDS < deadline)) || fail "the shell asked its server for no update within 90 s"
      sleep 0.5
    done
    [[ ! -s "$work/proxy.log" ]] || fail "the demo asked beyond this machine: $(head -n 5 "$work/proxy.log")"
    [[ "$(update_answers)" == 204 ]] || fail "the demo's server answered the update check with $(update_answers)"
    if grep -q '^\[larkspin\] update check failed' "$work/shell-1.log"; then fail "the update check failed"; fi
    ;;

  update_offer_signed)
    # The substitute server offers a release signed with a key pair the test makes: a shell given that
    # public key finds the release; one given another key refuses its signature.
    sign_tool=$4
    start_server
    start_keyring
    "$sign_tool" keygen "$work/release.key" >"$work/release.pub"
    "$sign_tool" keygen "$work/stranger.key" >"$work/stranger.pub"
    mkdir -p "$work/release"
    printf '#!/bin/sh\n' >"$work/release/tidewren"
    tar -C "$work/release" -czf "$work/tidewren-linux.tar.gz" .
    "$sign_tool" sign "$work/release.key" "$work/tidewren-linux.tar.gz" 0.1.34 >/dev/null
    "$sign_tool" manifest 0.1.34 "$server/larkspin/0.1.34/tidewren-linux.tar.gz" \
      "$work/tidewren-linux.tar.gz.minisig" "$work/manifest.json" "A test release."
    python3 -c 'import json, sys; print(json.dumps({"manifest": json.load(open(sys.argv[1]))}))' "$work/manifest.json" |
      curl -sS -f -X POST "$server/api/test/update-offer" -H 'content-type: application/json' -d @- ||
      fail "could not offer the release"
    export LARKSPIN_UPDATE_HOST=$server
    LARKSPIN_UPDATE_PUBKEY=$(cat "$work/release.pub") start_shell 1
    wait_for_line 1 "[larkspin] update available: 0.1.34" 90
    stop_shell
    LARKSPIN_UPDATE_PUBKEY=$(cat "$work/stranger.pub") start_shell 2
    wait_for_match 2 '^\[larkspin\] update check failed: The release signature was refused' 90
    if grep -qF "update available" "$work/shell-2.log"; then fail "a release signed with another key was offered"; fi
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[[ -n "${LARKSPIN_PAGE_SHOT:-}" ]] && import -window root "$LARKSPIN_PAGE_SHOT" 2>/dev/null
echo "ok: $case_name"
