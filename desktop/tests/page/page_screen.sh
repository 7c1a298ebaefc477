#!/usr/bin/env bash
# The real page in the real shell, read and driven the way an assistive technology does it: through the
# accessibility bus of the case's own desktop session, against the substitute server on loopback and a
# real gnome-keyring.
#
#   page_screen.sh CASE SHELL_EXECUTABLE REPO_ROOT [X11_PROBE]
#
# Each case starts its own Xvfb inside its own D-Bus session, an accessibility bus on that session, fresh
# XDG directories, an unlocked keyring and a fresh in-memory server, does one thing, and ends every process
# it started. The page's document is never scripted from inside: elements are found by their role and
# accessible name, pressed and filled as a screen reader would, and the results are read back from the
# screen and from the server.
set -Eeuo pipefail
trap 'echo "page_screen.sh: line $LINENO: $BASH_COMMAND failed" >&2' ERR

case_name=$1
shell_exe=$2
repo=$(cd "$3" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
# The X input tool of the shell's tests, built beside the shell unless given.
probe=${4:-$(dirname "$shell_exe")/larkspin_x11_probe}

# shellcheck source=../display_session.sh
source "$here/../display_session.sh"
if [[ -z "${LARKSPIN_SESSION_WORK:-}" ]]; then
  run_in_display_session "$0" "$@"
fi

# ---------------------------------------------------------------- inside the session
# shellcheck source=page_session.sh
source "$here/page_session.sh"

# The toolkit and the engine only expose their trees when an accessibility bus is there and enabled.
unset NO_AT_BRIDGE
start_accessibility() {
  setsid /usr/libexec/at-spi-bus-launcher --launch-immediately >"$work/a11y.log" 2>&1 &
  pids+=("$!")
  local deadline=$((SECONDS + 20))
  until dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.a11y.Bus.GetAddress \
    >/dev/null 2>&1; do
    ((SECONDS < deadline)) || fail "the accessibility bus did not start"
    sleep 0.1
  done
  dbus-send --session --print-reply --dest=org.a11y.Bus /org/a11y/bus org.freedesktop.DBus.Properties.Set \
    string:org.a11y.Status string:IsEnabled variant:boolean:true >/dev/null ||
    fail "could not enable the accessibility bus"
}

# screen COMMAND ARGS...: the accessibility reader on the shell's window (see screen_reader.py).
app_name=app.tidewren.desktop
screen() { /usr/bin/python3 "$here/screen_reader.py" "$app_name" "$@"; }

# fail_on_screen MESSAGE: fails with what the window shows (the failure prints the shell-*.log files).
fail_on_screen() {
  { echo "focus: $(screen focused 2>&1 | tr '\n' ' ')"; screen dump 2>&1; } >"$work/shell-screen.log" || true
  fail "$@"
}

# The web view's script dialogs (alert, confirm, prompt), one line "KIND<TAB>MESSAGE" each in the dialogs
# log as they show (a failure prints it); they are answered from the keyboard, the way a user does.
dialogs_log="$work/shell-dialogs.log"
watch_dialogs() {
  : >"$dialogs_log"
  setsid /usr/bin/python3 "$here/screen_reader.py" "$app_name" watch-dialogs "$dialogs_log" 2>"$work/shell-dialog-watch.log" &
  pids+=("$!")
}

# expect_dialog N KIND MESSAGE: the Nth dialog of the run shows within 20 s and is that one.
expect_dialog() {
  local deadline=$((SECONDS + 20)) line=""
  while ((SECONDS < deadline)); do
    line=$(sed -n "${1}p" "$dialogs_log")
    [[ -n "$line" ]] && break
    sleep 0.2
  done
  [[ -n "$line" ]] || fail "no dialog $1 (\"$3\") within 20 s"
  [[ "$line" == "$2"$'\t'"$3" ]] || fail "dialog $1 is \"$line\", wanted $2 \"$3\""
  # A window of its own over the main one, titled with the application's name, never with an internal
  # address of the page.
  [[ "$("$probe" dialog Tidewren)" == open ]] || fail "dialog $1 is not a window titled \"Tidewren\" over the main one"
}

# conversation_status TOKEN ID: the server's HTTP status for reading that conversation (200 or 404).
conversation_status() {
  curl -sS -o /dev/null -w '%{http_code}' "$server/api/conversations/$2" -H "authorization: Bearer $1"
}

# task_status TOKEN ID: the server's HTTP status for reading that task (200 or 404).
task_status() {
  curl -sS -o /dev/null -w '%{http_code}' "$server/api/tasks/$2" -H "authorization: Bearer $1"
}

# open_task TITLE: Ada opens the board from the sidebar, then the task's dialog from its card.
open_task() {
  screen press link Board || fail_on_screen "no board in the sidebar"
  screen wait heading Board || fail_on_screen "the board did not open"
  screen press "push button" "~$1" || fail_on_screen "no card \"$1\" on the board"
  screen wait dialog "$1" || fail_on_screen "the dialog of \"$1\" did not open"
}

# open_channel NAME: Ada opens it from the sidebar.
open_channel() {
  screen press link "# $1" || fail_on_screen "no channel \"$1\" in the sidebar"
  screen wait heading "#$1" || fail_on_screen "the channel \"$1\" did not open"
}

# type_into ROLE NAME TEXT [SHOWN]: focuses the field and types TEXT over what it holds, from the keyboard
# (the engine offers no way to set a field's text through the accessibility bus); the field then shows
# TEXT (or SHOWN: a password field shows only bullets).
type_into() {
  screen focus "$1" "$2" || fail_on_screen "the field \"$2\" took no focus"
  screen wait "$1" "$2" focused || fail_on_screen "the field \"$2\" is not focused"
  "$probe" keys Tidewren ctrl+a || fail_on_screen "no window to type into"
  "$probe" write Tidewren "$3" || fail_on_screen "no window to type into"
  screen --timeout 10 text-is "$1" "$2" "${4:-$3}" || fail_on_screen "the field \"$2\" did not take \"$3\""
}

# choose TRIGGER ITEM: opens the menu of the button named TRIGGER with one press and presses its item ITEM
# as soon as it shows.
choose() {
  screen press "combo box" "$1" || fail_on_screen "no menu button \"$1\""
  screen press "menu item" "$2" || fail_on_screen "no menu item \"$2\" in \"$1\""
}

notice_text="Couldn't save your sign-in on this device. You'll need to sign in again after closing the app."

case "$case_name" in
  channel_delete_dialogs)
    # Ada deletes a channel of her own through the confirmation and the typed name. Answers that are not
    # exactly the name (with its "#", in another letter case, nothing) keep it; the name itself deletes it.
    signed_in_setup
    channel=$(api "$ada_token" POST /conversations '{"kind":"channel","name":"cleanup"}' | json '["id"]')
    api "$ada_token" POST /conversations '{"kind":"channel","name":"spare"}' >/dev/null
    start_accessibility
    watch_dialogs
    start_shell 1
    wait_presence "$bruno_token" "$ada_member" online 90
    open_channel cleanup
    n=0
    for answer in "#cleanup" Cleanup "" cleanup; do
      choose "Channel actions" "Delete channel…"
      expect_dialog $((n += 1)) confirm \
        "Permanently delete #cleanup? All messages, reactions, and memberships will be removed. This cannot be undone."
      "$probe" enter Tidewren || fail_on_screen "no window to answer"
      expect_dialog $((n += 1)) prompt "Type the channel name (#cleanup) to confirm:"
      if [[ -n "$answer" ]]; then "$probe" write Tidewren "$answer" || fail_on_screen "no window to type into"; fi
      "$probe" enter Tidewren || fail_on_screen "no window to answer"
      if [[ "$answer" != cleanup ]]; then
        expect_dialog $((n += 1)) alert "Name didn't match — not deleted."
        "$probe" enter Tidewren || fail_on_screen "no window to answer"
        screen wait heading "#cleanup" || fail_on_screen "the channel's screen did not stay"
        [[ "$(conversation_status "$ada_token" "$channel")" == 200 ]] || fail "the answer \"$answer\" deleted the channel"
      fi
    done
    deadline=$((SECONDS + 20))
    until [[ "$(conversation_status "$ada_token" "$channel")" == 404 ]]; do
      ((SECONDS < deadline)) || fail "the server still has the channel"
      sleep 0.3
    done
    screen gone link "# cleanup" || fail_on_screen "the sidebar still lists the channel"
    # No other dialog came of the delete: the next one the log shows is the one asked for afterwards, on
    # another channel, and that one is cancelled.
    open_channel spare
    choose "Channel actions" "Delete channel…"
    expect_dialog $((n += 1)) confirm \
      "Permanently delete #spare? All messages, reactions, and memberships will be removed. This cannot be undone."
    "$probe" keys Tidewren Escape || fail_on_screen "no window to answer"
    screen wait heading "#spare" || fail_on_screen "the channel's screen did not stay after Cancel"
    [[ "$(wc -l <"$dialogs_log")" == "$n" ]] || fail "more dialogs than asked: $(cat "$dialogs_log")"
    ;;

  channel_rename_dialog)
    # Ada renames a channel of her own and gives it a topic in the dialog; the server and the sidebar
    # carry the new name.
    signed_in_setup
    channel=$(api "$ada_token" POST /conversations '{"kind":"channel","name":"drafts","topic":"old topic"}' | json '["id"]')
    start_accessibility
    start_shell 1
    wait_presence "$bruno_token" "$ada_member" online 90
    open_channel drafts
    choose "Channel actions" "Rename channel"
    screen wait dialog "Rename channel" || fail_on_screen "no dialog \"Rename channel\""
    # The fields come filled with what the channel has, the name after its fixed "#" and focused.
    screen wait entry "~Name#" focused || fail_on_screen "the name field is not focused"
    screen text-is entry "~Name#" drafts || fail_on_screen "the name field does not hold the name"
    screen text-is entry "~Topic" "old topic" || fail_on_screen "the topic field does not hold the topic"
    type_into entry "~Name#" release-notes
    type_into entry "~Topic" "what ships next"
    screen press "push button" Save || fail_on_screen "no Save button"
    screen gone dialog "Rename channel" || fail_on_screen "the dialog did not close"
    screen wait heading "#release-notes" || fail_on_screen "the channel's heading has not the new name"
    screen wait link "# release-notes" || fail_on_screen "the sidebar does not show the new name"
    screen gone link "# drafts" || fail_on_screen "the sidebar still shows the old name"
    detail=$(api "$ada_token" GET "/conversations/$channel")
    [[ "$(json '["conversation"]["name"]' <<<"$detail")" == release-notes ]] || fail "the server has not the new name: $detail"
    [[ "$(json '["conversation"]["topic"]' <<<"$detail")" == "what ships next" ]] || fail "the server has not the new topic: $detail"
    ;;

  task_delete_confirm)
    # Ada deletes a task from its dialog through the engine's own confirmation: Cancel keeps it, OK deletes
    # it on the server and takes its card off the board.
    signed_in_setup
    title="Retire the old banner"
    task=$(api "$ada_token" POST /tasks "{\"title\":\"$title\"}" | json '["task"]["id"]')
    # First in its column, where the window shows it (the column's end scrolls out of view).
    api "$ada_token" PATCH "/tasks/$task" '{"position":0.5}' >/dev/null
    spare_title="Keep the old footer"
    spare=$(api "$ada_token" POST /tasks "{\"title\":\"$spare_title\"}" | json '["task"]["id"]')
    api "$ada_token" PATCH "/tasks/$spare" '{"position":0.25}' >/dev/null
    start_accessibility
    watch_dialogs
    start_shell 1
    wait_presence "$bruno_token" "$ada_member" online 90
    open_task "$title"
    question="Delete \"$title\"? All subtasks, comments, and links will be removed."
    # expect_confirm N: the Nth confirmation with the question shows.
    expect_confirm() {
      local deadline=$((SECONDS + 20))
      until (($(grep -cxF "confirm"$'\t'"$question" "$dialogs_log") >= $1)); do
        ((SECONDS < deadline)) || fail "no confirmation $1 (\"$question\") within 20 s: $(cat "$dialogs_log")"
        sleep 0.2
      done
      [[ "$("$probe" dialog Tidewren)" == open ]] || fail "confirmation $1 is not a window titled \"Tidewren\" over the main one"
    }
    screen press "push button" "Delete task" || fail_on_screen "no delete action in the task's dialog"
    expect_confirm 1
    "$probe" keys Tidewren Escape || fail_on_screen "no window to answer"
    screen wait dialog "$title" || fail_on_screen "the task's dialog did not stay after Cancel"
    [[ "$(task_status "$ada_token" "$task")" == 200 ]] || fail "Cancel deleted the task"
    screen press "push button" "Delete task" || fail_on_screen "no delete action in the task's dialog"
    expect_confirm 2
    "$probe" enter Tidewren || fail_on_screen "no window to answer"
    deadline=$((SECONDS + 20))
    until [[ "$(task_status "$ada_token" "$task")" == 404 ]]; do
      ((SECONDS < deadline)) || fail "the server still has the task"
      sleep 0.3
    done
    screen gone dialog "$title" || fail_on_screen "the task's dialog did not close"
    screen gone "push button" "~$title" || fail_on_screen "the card is still on the board"
    screen wait heading Board || fail_on_screen "the board did not stay"
    # No other script dialog came of the delete: the next confirmation is the one asked for afterwards, on
    # another task, and that one is cancelled. (The watcher logs the engine's dialogs, not the page's own.)
    screen press "push button" "~$spare_title" || fail_on_screen "no card \"$spare_title\" on the board"
    screen wait dialog "$spare_title" || fail_on_screen "the dialog of \"$spare_title\" did not open"
    screen press "push button" "Delete task" || fail_on_screen "no delete action in the task's dialog"
    question="Delete \"$spare_title\"? All subtasks, comments, and links will be removed."
    expect_confirm 1
    "$probe" keys Tidewren Escape || fail_on_screen "no window to answer"
    screen wait dialog "$spare_title" || fail_on_screen "the task's dialog did not stay after Cancel"
    [[ "$(task_status "$ada_token" "$spare")" == 200 ]] || fail "Cancel deleted the other task"
    [[ "$(wc -l <"$dialogs_log")" == 3 ]] || fail "more dialogs than asked: $(cat "$dialogs_log")"
    ;;

  task_deliverable_upload)
    # Ada adds a deliverable to a task through the engine's file chooser, typing the file's path; it shows
    # in the task's dialog and the server holds it with its bytes.
    signed_in_setup
    title="Ship the release notes"
    task=$(api "$ada_token" POST /tasks "{\"title\":\"$title\"}" | json '["task"]["id"]')
    # First in its column, where the window shows it (the column's end scrolls out of view).
    api "$ada_token" PATCH "/tasks/$task" '{"position":0.5}' >/dev/null
    file="$work/release-notes.txt"
    printf 'What ships in this release.\n' >"$file"
    start_accessibility
    start_shell 1
    wait_presence "$bruno_token" "$ada_member" online 90
    open_task "$title"
    screen press "push button" Upload || fail_on_screen "no Upload button in the task's dialog"
    # The engine's own chooser, a dialog over the main window; its location field takes a typed path.
    chooser="Select Files"
    deadline=$((SECONDS + 20))
    until [[ "$("$probe" dialog "$chooser")" == open ]]; do
      ((SECONDS < deadline)) || fail_on_screen "no file chooser \"$chooser\" over the main window"
      sleep 0.2
    done
    "$probe" keys "$chooser" ctrl+l || fail_on_screen "no file chooser to type into"
    # The location field takes keys once it shows with the focus; keys before that are lost.
    screen wait text "" focused || fail_on_screen "the chooser's location field did not open"
    "$probe" write "$chooser" "$file" || fail_on_screen "no file chooser to type into"
    screen --timeout 10 text-is text "" "$file" || fail_on_screen "the chooser's location field did not take the path"
    # Return in the location field can go to its completion; the chooser's own Open button takes the file.
    screen press "push button" Open || fail_on_screen "no Open button in the file chooser"
    deadline=$((SECONDS + 20))
    until [[ "$("$probe" dialog "$chooser")" == none ]]; do
      ((SECONDS < deadline)) || fail_on_screen "the file chooser did not close"
      sleep 0.2
    done
    screen wait "push button" release-notes.txt || fail_on_screen "the deliverable does not show in the dialog"
    artifacts=$(api "$ada_token" GET "/tasks/$task/artifacts")
    [[ "$(json '["artifacts"][0]["name"]' <<<"$artifacts")" == release-notes.txt ]] || fail "the server has not the deliverable: $artifacts"
    url=$(json '["artifacts"][0]["url"]' <<<"$artifacts")
    [[ "$(curl -sS -f "$server$url" -H "authorization: Bearer $ada_token")" == "What ships in this release." ]] ||
      fail "the server's deliverable has not the file's bytes"
    ;;

  secret_down_notice)
    # The keyring answers the page's first read (nobody is signed in), then stops answering; Ada signs in
    # through the form, the token's write waits out the keychain's time, and the page says on screen that
    # the sign-in is kept for this run only.
    start_server
    start_keyring
    curl -sS -f -X POST "$server/api/test/controls" -H 'content-type: application/json' \
      -d '{"registrationOpen":false}' >/dev/null || fail "could not close registration"
    bruno_token=$(sign_in bruno | json '["sessionToken"]')
    ada_member=$(member_id "$bruno_token" ada)
    start_accessibility
    start_shell 1
    screen --timeout 90 wait "push button" "Sign in" || fail_on_screen "no sign-in form"
    # The first read has been answered by the working keyring: the page knows nobody is signed in.
    if grep -qxF "$keychain_down_line" "$work/shell-1.log"; then fail "the keychain went down on the first read"; fi
    kill -STOP "$keyring_pid"
    type_into entry "~Email" ada@example.com
    password=tidewren-demo
    type_into "password text" "~Password" "$password" "$(printf '•%.0s' $(seq ${#password}))"
    screen press "push button" "Sign in" || fail_on_screen "no Sign in button"
    wait_presence "$bruno_token" "$ada_member" online 60
    # The write of the new token waits 10 s for the keychain, then the shell keeps it in memory.
    wait_for_line 1 "$keychain_down_line" 30
    screen --timeout 15 find-text "$notice_text" >/dev/null || fail_on_screen "no keychain notice on screen"
    screen wait "push button" Dismiss || fail_on_screen "the notice has no dismiss button"
    # The notice follows the write's answer, so a second line for the same fallback would be there already
    # (a later write answers from memory and waits for nothing).
    [[ "$(grep -cxF "$keychain_down_line" "$work/shell-1.log")" == 1 ]] || fail "the fallback was not logged once"
    kill -CONT "$keyring_pid"
    ;;

  update_check_answers_current)
    # "Check for updates" on the sign-in screen asks the shell, whose update host is the substitute server:
    # it answers that nothing is newer, and the page says so.
    start_server
    start_keyring
    # With registration closed the signed-out page lands on its sign-in form.
    curl -sS -f -X POST "$server/api/test/controls" -H 'content-type: application/json' \
      -d '{"registrationOpen":false}' >/dev/null || fail "could not close registration"
    export LARKSPIN_UPDATE_HOST=$server
    start_accessibility
    start_shell 1
    screen --timeout 90 wait "push button" "Check for updates" || fail_on_screen "no update button on the sign-in screen"
    answers_before=$(update_answers)
    screen press "push button" "Check for updates" || fail_on_screen "the update button did not take the press"
    screen --timeout 40 find-text "You're up to date." >/dev/null || fail_on_screen "the page did not say it is up to date"
    [[ "$(update_answers)" == *204 && "$(update_answers)" != "$answers_before" ]] ||
      fail "the server answered the checks with \"$(update_answers)\""
    if grep -q '^\[larkspin\] update check failed' "$work/shell-1.log"; then fail "an update check failed"; fi
    ;;

  language_picker_relabels_shell)
    # Ada picks Deutsch in the page's settings: the shell's menu bar and its tray (menu and tooltip) take the
    # German labels, and the account on the server keeps the choice.
    sni_host=$(dirname "$shell_exe")/larkspin_sni_host
    tray_layout() {
      gdbus call --session --dest "$1" --object-path /MenuBar --method com.canonical.dbusmenu.GetLayout 0 'int32 -1' '[]'
    }
    # tray_host_says REGEX SECONDS: waits for a line of the tray host's log.
    tray_host_says() {
      local deadline=$((SECONDS + $2))
      until grep -qE -- "$1" "$work/tray-host.log" 2>/dev/null; do
        ((SECONDS < deadline)) || return 1
        sleep 0.1
      done
    }
    signed_in_setup
    start_accessibility
    setsid "$sni_host" >"$work/tray-host.log" 2>&1 &
    pids+=("$!")
    tray_host_says '^watching$' 20 || fail "the tray host did not start"
    start_shell 1
    wait_presence "$bruno_token" "$ada_member" online 90
    tray_host_says '^registered ' 30 || fail "the tray item did not register"
    item=$(sed -n 's/^registered //p' "$work/tray-host.log" | head -n1)
    screen wait menu Edit || fail_on_screen "the menu bar is not in English at first"
    [[ "$(tray_layout "$item")" == *"'Quit'"* ]] || fail "the tray menu is not in English at first"
    choose "Account · @ada" Settings
    screen wait "combo box" "~Language" || fail_on_screen "no language picker in the settings"
    screen press "combo box" "~Language" || fail_on_screen "the language picker did not open"
    screen press "menu item" Deutsch || fail_on_screen "no Deutsch in the language picker"
    # The page speaks German, and so do the shell's menu bar and tray.
    screen wait "combo box" "~Sprache" || fail_on_screen "the page did not switch to German"
    screen wait menu Bearbeiten || fail_on_screen "the menu bar did not switch to German"
    screen gone menu Edit || fail_on_screen "the menu bar still has its English menus"
    deadline=$((SECONDS + 20))
    until [[ "$(tray_layout "$item")" == *"'Beenden'"* ]]; do
      ((SECONDS < deadline)) || fail "the tray menu did not switch to German: $(tray_layout "$item")"
      sleep 0.2
    done
    tooltip=$(gdbus call --session --dest "$item" --object-path /StatusNotifierItem \
      --method org.freedesktop.DBus.Properties.Get org.kde.StatusNotifierItem ToolTip) || fail "no tooltip"
    [[ "$tooltip" == *ungelesen* ]] || fail "tooltip: $tooltip"
    deadline=$((SECONDS + 20))
    until [[ "$(api "$ada_token" GET /me | json '["user"]["uiLanguage"]')" == de ]]; do
      ((SECONDS < deadline)) || fail "the server did not keep the choice: $(api "$ada_token" GET /me)"
      sleep 0.3
    done
    ;;

  main_screen_named)
    # What a screen reader finds on the main screen: the sidebar, the message list and the composer by
    # their names, the open conversation's newest message with its author and text as it comes in, and a
    # dialog by its name.
    signed_in_setup
    general=$(api "$bruno_token" GET /conversations |
      python3 -c "import json,sys; print(next(c['id'] for c in json.load(sys.stdin)['conversations'] if c.get('name')=='general'))")
    sidebar=$(api "$ada_token" GET /me |
      python3 -c "import json,sys; d=json.load(sys.stdin); print(next(w['name'] for w in d['workspaces'] if w['id']==d['workspaceId']))")
    start_accessibility
    start_shell 1
    wait_presence "$bruno_token" "$ada_member" online 90
    # The demo's #general has unread messages: its link's name carries their count after the name.
    screen press link "~# general" || fail_on_screen "no channel \"general\" in the sidebar"
    screen wait heading "#general" || fail_on_screen "the channel \"general\" did not open"
    screen wait landmark "$sidebar" || fail_on_screen "the sidebar is not named \"$sidebar\""
    screen wait log Messages || fail_on_screen "the message list is not named"
    screen wait entry Message || fail_on_screen "the composer is not named"
    text="The seating plan is final $RANDOM"
    api "$bruno_token" POST "/conversations/$general/messages" \
      "{\"bodyMd\":\"$text\",\"attachments\":[],\"clientMessageId\":\"m_screen$(date +%s%N)\"}" >/dev/null
    screen find-text "$text" >/dev/null || fail_on_screen "the new message is not on screen"
    last=$(screen items log Messages article | tail -n1)
    [[ "${last%%$'\t'*}" == "Bruno Silva "* ]] || fail_on_screen "the last message is not Bruno's by its name: $last"
    [[ "${last#*$'\t'}" == *"$text"* ]] || fail_on_screen "the last message does not hold its text: $last"
    choose "Channel actions" "Rename channel"
    screen wait dialog "Rename channel" || fail_on_screen "the dialog is not named"
    "$probe" keys Tidewren Escape || fail_on_screen "no window to press Escape in"
    screen gone dialog "Rename channel" || fail_on_screen "Escape did not close the dialog"
    ;;

  controls_font_matches_chromium)
    # The sign-in page's e-mail field and buttons take the page's font, as in Chromium, not the engine's own
    # font for form controls: the field's font as the engine reports it is the one Chromium gives the same
    # field, and the field's text and the buttons' labels are drawn as wide as Chromium draws them
    # (control_fonts.mjs opens the same page in Chromium, measures and compares).
    start_server
    start_keyring
    # With registration closed a first start shows the sign-in form rather than the new team's.
    curl -sS -f -X POST "$server/api/test/controls" -H 'content-type: application/json' \
      -d '{"registrationOpen":false}' >/dev/null || fail "could not close registration"
    start_accessibility
    start_shell 1
    screen --timeout 90 wait "push button" "Sign in" || fail_on_screen "no sign-in form"
    type_into entry "~Email" ada@example.com
    : >"$work/shell-controls.tsv"
    # A field's text is read through the screen reader; a button's label from the screen under its box.
    drawn=$(screen text-font entry "~Email") || fail_on_screen "no drawn text in the e-mail field"
    printf 'text\tentry\t~Email\t%s\n' "$drawn" >>"$work/shell-controls.tsv"
    n=0
    for name in "Sign in" "~Continue with" "Having trouble signing in?"; do
      n=$((n + 1))
      screen shot "push button" "$name" "$work/shell-button-$n.png" || fail_on_screen "no button \"$name\" on screen"
      printf 'shot\tpush button\t%s\t%s\n' "$name" "$work/shell-button-$n.png" >>"$work/shell-controls.tsv"
    done
    node "$here/control_fonts.mjs" "$server" "$work/shell-controls.tsv" >"$work/shell-fonts.log" 2>&1 ||
      fail "the controls' text is not in the page's font: $(cat "$work/shell-fonts.log")"
    cat "$work/shell-fonts.log"
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
[[ -n "${LARKSPIN_PAGE_SHOT:-}" ]] && import -window root "$LARKSPIN_PAGE_SHOT" 2>/dev/null
echo "ok: $case_name"
