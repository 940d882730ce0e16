# Shared by the standalone app's scripts (sourced): a private X server, a dummy JACK
# server when jackd is there, the app itself, and cleanup of all three on exit.
# Sets: work (a scratch folder), display, apppid, window.

command -v Xvfb >/dev/null || { echo "Xvfb missing"; exit 1; }

work=$(mktemp -d)
pids=()
cleanup() { for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done; wait 2>/dev/null; rm -rf "$work"; }
trap cleanup EXIT

source "$(dirname "${BASH_SOURCE[0]}")/../support/xvfb-start.sh"

# start_display WIDTHxHEIGHT
start_display() {
  start_xvfb "$1" "$work/xvfb.log" || { echo "Xvfb did not start"; cat "$work/xvfb.log"; exit 1; }
  pids+=($xvfb_pid)
  export HOME="$work/home"; mkdir -p "$HOME"
  unset XDG_CONFIG_HOME
}

start_jack() {
  export JACK_DEFAULT_SERVER="vesk-smoke-$$"
  if command -v jackd >/dev/null; then
    jackd -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 512 >"$work/jack.log" 2>&1 &
    pids+=($!)
    sleep 1
  fi
}

# start_app APP: starts it and waits (up to 30 s) for its window; sets window to its id.
start_app() {
  DISPLAY=$display "$1" >"$work/app.log" 2>&1 &
  apppid=$!
  pids+=($apppid)
  window=""
  for _ in $(seq 150); do
    window=$(DISPLAY=$display xdotool search --name "VESK HALVORINE" 2>/dev/null | head -n1)
    [ -n "$window" ] && break
    kill -0 "$apppid" 2>/dev/null || break
    sleep 0.2
  done
}

# The window's current id: switching to the native title bar makes a new one.
app_window() { DISPLAY=$display xdotool search --name "VESK HALVORINE" 2>/dev/null | tail -n1; }

app_alive() { kill -0 "$apppid" 2>/dev/null; }

app_asserted() { grep -q "JUCE Assertion" "$work/app.log"; }

# wait_title_bar [LABEL]: the window is made again with its native title bar at the editor's
# first tick (the app says so when VESK_WINDOW_CHECK is set); waits up to 30 s for that.
wait_title_bar() {
  for _ in $(seq 150); do
    grep -q '^VESK WINDOW  native yes' "$work/app.log" && break
    sleep 0.2
  done
  grep -q '^VESK WINDOW  native yes' "$work/app.log" ||
    { echo "${1:+$1: }the window never got its title bar"; sed -n 1,40p "$work/app.log"; exit 1; }
  sleep 1.5
}
