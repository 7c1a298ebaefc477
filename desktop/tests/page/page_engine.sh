#!/usr/bin/env bash
# The real page (web/dist, served by the substitute server on loopback) in the engine the shell embeds,
# WebKitGTK, driven by webkit_page.py, where a case needs to read what the engine draws:
#
#   page_engine.sh CASE REPO_ROOT
#
# Each case starts its own Xvfb inside its own D-Bus session, fresh XDG directories and a fresh in-memory
# server, and ends every process it started.
set -Eeuo pipefail
trap 'echo "page_engine.sh: line $LINENO: $BASH_COMMAND failed" >&2' ERR

case_name=$1
repo=$(cd "$2" && pwd)
here=$(cd "$(dirname "$0")" && pwd)

# shellcheck source=../display_session.sh
source "$here/../display_session.sh"
if [[ -z "${LARKSPIN_SESSION_WORK:-}" ]]; then
  run_in_display_session "$0" "$@"
fi

# ---------------------------------------------------------------- inside the session
# shellcheck source=page_session.sh
source "$here/page_session.sh"

# in_engine NAME URL SCRIPT [URL SCRIPT ...]: runs each SCRIPT in the page at its URL, in one view; their
# answers go to $work/NAME.json (one line each), their pictures to $work/NAME/.
in_engine() {
  local name=$1
  shift
  mkdir -p "$work/$name"
  timeout 180 /usr/bin/python3 "$here/webkit_page.py" "$work/$name" "$@" >"$work/$name.json" 2>"$work/$name.log" ||
    fail "the page's script did not run: $(tail -n 5 "$work/$1.log")"
}

case "$case_name" in
  every_language_drawn)
    # Every character of every language's texts (its name in the language picker, its compiled-in texts
    # and its chunk's) and of the operator console's texts has a glyph in the fonts set-up installs.
    start_server
    script="$work/glyphs.js"
    { printf 'const texts = '; (cd "$repo" && node --import tsx desktop/tests/page/language_texts.ts); printf ';\n'
      cat "$here/glyph_check.js"; } >"$script"
    in_engine installed "$server/" "$script"
    python3 - "$work/installed.json" <<'PY' || fail "characters drawn as the missing-glyph box"
import json, sys
answer = json.load(open(sys.argv[1]))
for language, chars in answer["missing"].items():
    print("FAIL: %s: %d characters without a glyph: %s" % (language, len(chars), chars[:40]))
print("%d characters looked at in %s" % (answer["checked"], answer["family"]))
sys.exit(1 if answer["missing"] or answer["checked"] < 1000 else 0)
PY
    # The same page on a machine without the script fonts (a font configuration that refuses the files of
    # those packages) draws the scripts they cover as boxes, and the check says so.
    {
      echo '<?xml version="1.0"?><!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd"><fontconfig>'
      echo '<include ignore_missing="no">/etc/fonts/fonts.conf</include><selectfont><rejectfont>'
      dpkg -L fonts-noto-core fonts-noto-cjk | grep -E '\.(ttf|otf|ttc)$' | sed 's|.*|<glob>&</glob>|'
      echo '</rejectfont></selectfont></fontconfig>'
    } >"$work/without-script-fonts.conf"
    FONTCONFIG_FILE="$work/without-script-fonts.conf" in_engine without "$server/" "$script"
    python3 - "$work/without.json" <<'PY' || fail "without the script fonts the check found no box"
import json, sys
missing = json.load(open(sys.argv[1]))["missing"]
want = {"ko", "ja", "th", "zh-CN", "zh-TW", "hi", "console"}
print("without the script fonts, boxes in: " + " ".join(sorted(missing)))
sys.exit(0 if want <= set(missing) else 1)
PY
    ;;

  task_dialog_covers_column | learn_dialog_covers_column)
    # A dialog over a board column whose cards scroll covers the column's scroll bar: inside the dialog's
    # box, the window shows the same with the page beneath it drawn and hidden.
    start_server
    opener=card
    [[ "$case_name" == learn_dialog_covers_column ]] && opener=learn
    script="$work/dialog.js"
    { echo "const opener = '$opener';"; cat "$here/dialog_over_column.js"; } >"$script"
    in_engine board "$server/login" "$here/board_seed.js" "$server/board" "$script"
    read -r -a boxes < <(python3 -c '
import json, sys
lines = open(sys.argv[1]).read().split("\n")
answer = json.loads(lines[1])
print(" ".join(str(v) for v in answer["dialog"] + answer["strip"]))' "$work/board.json")
    # The column's scroll bar lies under the dialog (else the case shows nothing).
    ((boxes[0] < boxes[4] && boxes[6] < boxes[2] && boxes[1] < boxes[7] && boxes[5] < boxes[3])) ||
      fail "the dialog (${boxes[*]:0:4}) does not cover the column's scroll bar (${boxes[*]:4:4})"
    [[ -n "${LARKSPIN_PAGE_KEEP:-}" ]] && cp -r "$work/board" "$LARKSPIN_PAGE_KEEP"
    /usr/bin/python3 "$here/same_inside.py" "$work/board/over.png" "$work/board/alone.png" "${boxes[@]:0:4}" ||
      fail "the page beneath shows through the dialog"
    ;;

  *)
    echo "unknown case $case_name" >&2
    exit 2
    ;;
esac
echo "ok: $case_name"
