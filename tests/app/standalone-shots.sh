#!/usr/bin/env bash
# The standalone app at three window sizes: the size it opens at (fitted to the screen),
# 1600 x 900 (letterboxed left and right) and a small one (letterboxed too). Takes a
# screenshot of each into the folder given and probes the letterbox margin and a panel
# body, both in the default skin; checks the window-fit report on standard output.
set -u
app=$1
out=${2:-.}
mkdir -p "$out"
source "$(dirname "$0")/standalone-env.sh"

# The default skin's palette colour 0 (the margins) and its panel body over the ground.
margin="11,10,16"
panel="18,16,24"

start_display 1920x1080
start_jack
export VESK_WINDOW_CHECK=1
start_app "$app"
[ -n "$window" ] || { echo "no window titled VESK HALVORINE appeared"; sed -n 1,40p "$work/app.log"; exit 1; }
sleep 2

status=0
fail() { echo "$1"; status=1; }

rgb() { convert "$1" -format "%[fx:round(255*p{$2,$3}.r)],%[fx:round(255*p{$2,$3}.g)],%[fx:round(255*p{$2,$3}.b)]" info:; }

near() { # near "r,g,b" "r,g,b" tolerance
  awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { split (a, x, ","); split (b, y, ",");
    for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < 0) d = -d; if (d > t) exit 1 } }'
}

# shoot NAME [W H]: resizes the window (when a size is given), screenshots it, probes it.
shoot() {
  local name=$1 win
  win=$(app_window)
  if [ $# -ge 3 ]; then
    DISPLAY=$display xdotool windowmove "$win" 0 40 windowsize "$win" "$2" "$3"
    sleep 1.5
  fi
  local shot="$out/standalone-$name.png"
  DISPLAY=$display import -window "$win" "$shot" 2>/dev/null || { fail "$name: no screenshot"; return; }
  local w h
  read -r w h < <(identify -format '%w %h' "$shot")
  if [ $# -ge 3 ] && { [ "$w" != "$2" ] || [ "$h" != "$3" ]; }; then fail "$name: window is ${w}x$h, not ${2}x$3"; fi

  # Where the surface lies: scale, then floored centring offsets.
  local geo
  geo=$(awk -v w="$w" -v h="$h" 'BEGIN { s = w / 1200; if (h / 1100 < s) s = h / 1100;
    dx = int ((w - 1200 * s) / 2 + 0.001); dy = int ((h - 1100 * s) / 2 + 0.001);
    printf "%f %d %d", s, dx, dy }')
  local s dx dy
  read -r s dx dy <<<"$geo"

  if [ "$dx" -ge 4 ]; then
    for x in $((dx / 2)) $((w - 1 - dx / 2)); do
      local c; c=$(rgb "$shot" "$x" $((h / 2)))
      [ "$c" = "$margin" ] || fail "$name: margin at $x,$((h / 2)) is $c, not $margin"
    done
  fi
  if [ "$dy" -ge 4 ]; then
    local c; c=$(rgb "$shot" $((w / 2)) $((dy / 2)))
    [ "$c" = "$margin" ] || fail "$name: margin at $((w / 2)),$((dy / 2)) is $c, not $margin"
  fi

  # Bare spots of the OSC and the scorpion panels, in design pixels.
  for spot in "1160 200" "600 300"; do
    local px py c
    read -r px py < <(awk -v s="$s" -v dx="$dx" -v dy="$dy" -v p="$spot" 'BEGIN { split (p, q, " ");
      printf "%d %d", dx + q[1] * s, dy + q[2] * s }')
    c=$(rgb "$shot" "$px" "$py")
    near "$c" "$panel" 3 || fail "$name: panel body at $px,$py is $c, not near $panel"
  done
  echo "$name: ${w}x$h, scale $s, offset $dx,$dy -> $shot"
}

shoot fitted
shoot letterboxed 1600 900
shoot small 700 600

app_alive || fail "the app exited early"
app_asserted && fail "the app hit a JUCE assertion"
[ "$(grep -c '^VESK WINDOW  native yes' "$work/app.log")" = 1 ] || fail "expected one VESK WINDOW line"
grep -q '^VESK FIT  window .* inside yes' "$work/app.log" || fail "no VESK FIT line"
[ $status -eq 0 ] || sed -n 1,60p "$work/app.log"
exit $status
