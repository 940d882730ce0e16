#!/usr/bin/env bash
# Runs a command on a private X server of its own, so tests that build windows
# never share a display (or need one from the caller).
set -u
command -v Xvfb >/dev/null || { echo "Xvfb missing" >&2; exit 1; }
work=$(mktemp -d)
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 3>"$work/display" &
xpid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.05; done
if [ ! -s "$work/display" ]; then cat "$work/xvfb.log" >&2; kill "$xpid" 2>/dev/null; rm -rf "$work"; exit 1; fi
export DISPLAY=":$(head -n1 "$work/display" | tr -d '[:space:]')"
"$@"
status=$?
kill "$xpid" 2>/dev/null
wait "$xpid" 2>/dev/null
rm -rf "$work"
exit $status
