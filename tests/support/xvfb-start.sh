# Sourced: start_xvfb WIDTHxHEIGHT LOG starts a private X server and sets display (":N")
# and xvfb_pid. The display number is drawn from a high range, never :0 and its
# neighbours: programs run without DISPLAY look for a server on :0, and must not find ours.
start_xvfb() {
  local size=$1 log=$2 n
  display=""
  for _ in $(seq 20); do
    n=$((200 + RANDOM % 30000))
    [ -e "/tmp/.X$n-lock" ] || [ -e "/tmp/.X11-unix/X$n" ] && continue
    Xvfb ":$n" -screen 0 "${size}x24" -nolisten tcp >"$log" 2>&1 &
    xvfb_pid=$!
    for _ in $(seq 100); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      if [ -e "/tmp/.X11-unix/X$n" ]; then
        # Still ours a moment later: a server that lost the race for the number has gone.
        sleep 0.1
        kill -0 "$xvfb_pid" 2>/dev/null && { display=":$n"; return 0; }
        break
      fi
      sleep 0.05
    done
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  done
  return 1
}
