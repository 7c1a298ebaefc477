#!/usr/bin/env bash
# The signed-in shell sitting idle on a conversation, against MiniBrowser (Debian's WebKitGTK MiniBrowser,
# given the shell's engine settings where it can take them) showing the same page copy from the substitute
# server: the CPU time of each whole process tree over CPU_S seconds, SETTLE_S seconds after the
# conversation's rows were painted, with no input and the window shown; after a warm-up round, medians of
# RUNS rounds (the order turned each round) with their range, per process beside the tree, and the ratio.
#
#   bash bench/shell/idle-cpu.sh        (RUNS=5, CPU_S=60, SETTLE_S=20, MESSAGES=500;
#                                        BROWSERS=shell,minibrowser,chromium adds Chromium's application window)
#
# It is conversation-memory.sh's run (see its header and conversation-memory.ts's) with the idle window.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
RUNS=${RUNS:-5} CPU_S=${CPU_S:-60} SETTLE_S=${SETTLE_S:-20} MESSAGES=${MESSAGES:-500} \
  BROWSERS=${BROWSERS:-shell,minibrowser} exec bash "$here/conversation-memory.sh"
