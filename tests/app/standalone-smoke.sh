#!/usr/bin/env bash
# Starts the standalone app on a private X server (and a dummy JACK server when
# jackd is there), waits for its window, takes a screenshot and checks that the
# app is still running and printed no JUCE assertion.
set -u
app=$1
shot=${2:-standalone.png}
command -v Xvfb >/dev/null || { echo "Xvfb missing"; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 3>"$work/display" &
pids+=($!)
for _ in $(seq 50); do [ -s "$work/display" ] && break; sleep 0.1; done
display=":$(head -n1 "$work/display" | tr -d '[:space:]')"
[ "$display" != ":" ] || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }

export HOME="$work/home"; mkdir -p "$HOME"
export JACK_DEFAULT_SERVER="vesk-smoke-$$"
if command -v jackd >/dev/null; then
  jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jack.log" 2>&1 &
  pids+=($!)
  sleep 1
fi

DISPLAY=$display "$app" >"$work/app.log" 2>&1 &
apppid=$!
pids+=($apppid)

found=""
for _ in $(seq 150); do
  found=$(DISPLAY=$display xdotool search --name "VESK HALVORINE" 2>/dev/null | head -n1)
  [ -n "$found" ] && break
  kill -0 "$apppid" 2>/dev/null || break
  sleep 0.2
done
sleep 2
if command -v import >/dev/null; then
  DISPLAY=$display import -window root "$shot" 2>/dev/null || true
fi

status=0
if [ -z "$found" ]; then echo "no window titled VESK HALVORINE appeared"; status=1; fi
if ! kill -0 "$apppid" 2>/dev/null; then echo "the app exited early"; status=1; fi
if grep -q "JUCE Assertion" "$work/app.log"; then echo "the app hit a JUCE assertion"; status=1; fi
[ $status -eq 0 ] || sed -n 1,60p "$work/app.log"
[ $status -eq 0 ] && echo "window $found on $display; screenshot $shot"
exit $status
