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
# shellcheck source=page_session.sh
source "$(cd "$(dirname "$0")" && pwd)/page_session.sh"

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

  notification_focus_opens | notification_late_focus_ignored)
    # A direct message arrives while the window is in the background; coming back to the application
    # opens it only while its notification is fresh (15 s).
    signed_in_setup
    dm=$(api "$bruno_token" POST /conversations "{\"kind\":\"dm\",\"memberIds\":[\"$ada_member\"]}" | json '["id"]')
    start_shell 1
    wait_presence "$bruno_token" "$ada_member" online 90
    sleep 3
    # Ada is in the application, then turns to something else.
    focus_shell
    wait_focused 20
    focus_away
    api "$bruno_token" POST "/conversations/$dm/messages" '{"bodyMd":"are you there?"}' >/dev/null
    wait_for_match 1 '^\[larkspin\] notification requested .* link=tidewren://c/'"$workspace/$dm"'(/m_[^ ]+)? ' 30
    sleep 3
    (($(unread "$ada_token" "$dm") >= 1)) || fail "the conversation was read while the window was in the background"
    # Late: 16 s after the notification (3 s of them gone already), one more than its lifetime.
    if [[ "$case_name" == notification_late_focus_ignored ]]; then sleep 13; fi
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
      sleep 4
      if grep -qF "deeplink delivered tidewren://c/$workspace/$dm" "$work/shell-1.log"; then
        fail "a stale notification opened its conversation"
      fi
      (($(unread "$ada_token" "$dm") >= 1)) || fail "the conversation was read after a late return"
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
