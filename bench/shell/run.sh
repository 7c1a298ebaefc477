#!/usr/bin/env bash
# The shell against the bare engine (Debian's WebKitGTK MiniBrowser) and Chromium as an application window
# of the page (--app=<address>), all three showing the signed-in application with a conversation open,
# served by the substitute server with demo data: memory (PSS of the whole process tree and its anonymous
# part) and first paint (from the start of the process until the conversation's newest rows are painted,
# as a probe in the page reports). One window size (1200 x 800), the engine settings the shell chooses for
# this machine on both WebKit sides, a warm-up round, then the rounds in a rotating order; medians of RUNS
# runs with their range, and the ratios against MiniBrowser and Chromium.
#
# It is conversation-memory.sh (beside this file, see its header and that of conversation-memory.ts) on a
# conversation of MESSAGES messages, 500 unless set:
#
#   bash bench/shell/run.sh            (RUNS=5 for more runs, MESSAGES=10000 for the long conversation)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
MESSAGES=${MESSAGES:-500} exec bash "$here/conversation-memory.sh"
