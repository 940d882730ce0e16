#!/usr/bin/env bash
# Starts the standalone app on a private X server (and a dummy JACK server when
# jackd is there), waits for its window, takes a screenshot and checks that the
# app is still running and printed no JUCE assertion.
set -u
app=$1
shot=${2:-standalone.png}
source "$(dirname "$0")/standalone-env.sh"

start_display 1600x1000
start_jack
start_app "$app"
sleep 2
if command -v import >/dev/null; then
  DISPLAY=$display import -window root "$shot" 2>/dev/null || true
fi

status=0
if [ -z "$window" ]; then echo "no window titled VESK HALVORINE appeared"; status=1; fi
if ! app_alive; then echo "the app exited early"; status=1; fi
if app_asserted; then echo "the app hit a JUCE assertion"; status=1; fi
[ $status -eq 0 ] || sed -n 1,60p "$work/app.log"
[ $status -eq 0 ] && echo "window $window on $display; screenshot $shot"
exit $status
