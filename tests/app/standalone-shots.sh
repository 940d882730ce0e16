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
wait_title_bar

status=0
fail() { echo "$1"; status=1; }

rgb() { convert "$1" -format "%[fx:round(255*p{$2,$3}.r)],%[fx:round(255*p{$2,$3}.g)],%[fx:round(255*p{$2,$3}.b)]" info:; }

near() { # near "r,g,b" "r,g,b" tolerance
  awk -v a="$1" -v b="$2" -v t="$3" 'BEGIN { split (a, x, ","); split (b, y, ",");
    for (i = 1; i <= 3; i++) { d = x[i] - y[i]; if (d < 0) d = -d; if (d > t) exit 1 } }'
}

# probe NAME SHOT [W H]: prints what is wrong with a screenshot, if anything.
probe() {
  local name=$1 shot=$2
  local w h
  read -r w h < <(identify -format '%w %h' "$shot")
  if [ $# -ge 4 ] && { [ "$w" != "$3" ] || [ "$h" != "$4" ]; }; then echo "$name: window is ${w}x$h, not ${3}x$4"; fi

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
      [ "$c" = "$margin" ] || echo "$name: margin at $x,$((h / 2)) is $c, not $margin"
    done
  fi
  if [ "$dy" -ge 4 ]; then
    local c; c=$(rgb "$shot" $((w / 2)) $((dy / 2)))
    [ "$c" = "$margin" ] || echo "$name: margin at $((w / 2)),$((dy / 2)) is $c, not $margin"
  fi

  # Bare spots of the OSC and the scorpion panels (beside the track keys, below the
  # scorpion view), in design pixels.
  for spot in "1160 200" "600 480"; do
    local px py c
    read -r px py < <(awk -v s="$s" -v dx="$dx" -v dy="$dy" -v p="$spot" 'BEGIN { split (p, q, " ");
      printf "%d %d", dx + q[1] * s, dy + q[2] * s }')
    c=$(rgb "$shot" "$px" "$py")
    near "$c" "$panel" 3 || echo "$name: panel body at $px,$py is $c, not near $panel"
  done
  echo "ok $name: ${w}x$h, scale $s, offset $dx,$dy -> $shot"
}

# shoot NAME [W H]: resizes the window (when a size is given), screenshots it, probes it.
# A busy machine may take a while to lay the window out again: a few more tries first.
shoot() {
  local name=$1 win report
  win=$(app_window)
  if [ $# -ge 3 ]; then
    DISPLAY=$display xdotool windowmove "$win" 0 40 windowsize "$win" "$2" "$3"
    sleep 1.5
  fi
  local shot="$out/standalone-$name.png"
  for attempt in 1 2 3 4 5; do
    DISPLAY=$display import -window "$win" "$shot" 2>/dev/null || { report="$name: no screenshot"; sleep 1; continue; }
    report=$(probe "$name" "$shot" "${@:2}")
    [ "$(grep -vc '^ok ' <<<"$report")" = 0 ] && break
    sleep 1
  done
  while read -r line; do
    case $line in
      ok\ *) echo "${line#ok }" ;;
      *) fail "$line" ;;
    esac
  done <<<"$report"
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
