#!/usr/bin/env bash
# Runs the keyring tests against a real gnome-keyring on a session bus of their own:
#   keyring.sh TEST_PROGRAM [GTEST_ARGS...]
# Fresh XDG data and runtime directories, a login keyring created and unlocked with a password (an empty
# one would make the daemon ask a prompter), the daemon's process id handed to the tests (they freeze it),
# and at the end the daemon resumed and ended, whatever happened.
set -uo pipefail

if [[ -z "${LARKSPIN_KEYRING_INNER:-}" ]]; then
  export LARKSPIN_KEYRING_INNER=1
  exec dbus-run-session -- bash "$0" "$@"
fi

program=$1
shift
work=$(mktemp -d "${TMPDIR:-/tmp}/larkspin-keyring-XXXXXX")
export HOME="$work/home" XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" XDG_CONFIG_HOME="$work/config"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CONFIG_HOME"
mkdir -m 700 "$XDG_RUNTIME_DIR"

daemon=""
cleanup() {
  if [[ -n "$daemon" ]]; then
    kill -CONT "$daemon" 2>/dev/null
    kill "$daemon" 2>/dev/null
  fi
  rm -rf "$work"
}
trap cleanup EXIT

printf 'some-password' | gnome-keyring-daemon --unlock --components=secrets >/dev/null
for _ in $(seq 50); do
  daemon=$(dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.GetConnectionUnixProcessID string:org.freedesktop.secrets 2>/dev/null |
    awk '/uint32/ {print $2}')
  [[ -n "$daemon" ]] && break
  sleep 0.1
done
if [[ -z "$daemon" ]]; then
  echo "keyring.sh: the keyring daemon did not come up" >&2
  exit 1
fi

LARKSPIN_KEYRING_PID="$daemon" "$program" "$@"
