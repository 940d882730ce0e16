#!/usr/bin/env bash
# Runs a command on a private X server of its own, so tests that build windows
# never share a display (or need one from the caller).
set -u
command -v Xvfb >/dev/null || { echo "Xvfb missing" >&2; exit 1; }
source "$(dirname "$0")/xvfb-start.sh"
log=$(mktemp)
if ! start_xvfb 1600x1000 "$log"; then cat "$log" >&2; rm -f "$log"; exit 1; fi
export DISPLAY=$display
"$@"
status=$?
kill "$xvfb_pid" 2>/dev/null
wait "$xvfb_pid" 2>/dev/null
rm -f "$log"
exit $status
