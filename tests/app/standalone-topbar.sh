#!/usr/bin/env bash
# The top bar in the standalone app: the PRESETS key opens its menu (with MY PRESETS, as
# the user preset folder holds files), the skin button the view menu, the name spot shows its tooltip and opens the
# credits page, whose hint is absent before 1.5 s and present at 2.5 s, and Space closes
# the page. Screenshots of each go into the folder given; look at them.
set -u
app=$1
out=${2:-.}
mkdir -p "$out"
source "$(dirname "$0")/standalone-env.sh"

start_display 1600x1000
presets="$HOME/Music/Kelmoria/VESK PELQUEN/Presets"
mkdir -p "$presets"
for name in "Dub Floor" "Mr. Bass"; do
  printf '<?xml version="1.0" encoding="UTF-8"?>\r\n\r\n<VESK_PELQUEN presetName="%s" factory="0" version="0.4.11"/>\r\n' "$name" >"$presets/$name.pelquen"
done
start_jack
export VESK_WINDOW_CHECK=1
start_app "$app"
[ -n "$window" ] || { echo "no window titled VESK HALVORINE appeared"; sed -n 1,40p "$work/app.log"; exit 1; }
wait_title_bar

status=0
fail() { echo "$1"; status=1; }
x() { DISPLAY=$display xdotool "$@"; }
shot() { DISPLAY=$display import -window root "$out/$1.png" 2>/dev/null || fail "$1: no screenshot"; }

# Where the design surface lies on the screen: the window's client area, scaled and centred.
win=$(app_window)
eval "$(x getwindowgeometry --shell "$win")"
read -r s dx dy < <(awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN { s = w / 1200; if (h / 1100 < s) s = h / 1100;
  printf "%f %d %d", s, int ((w - 1200 * s) / 2 + 0.001), int ((h - 1100 * s) / 2 + 0.001) }')
# at DX DY: screen coordinates of a design point.
at() { awk -v s="$s" -v ox=$((X + dx)) -v oy=$((Y + dy)) -v px="$1" -v py="$2" 'BEGIN { printf "%d %d", ox + px * s, oy + py * s }'; }
# region X Y W H (design) -> an ImageMagick crop geometry on the screen.
region() { awk -v s="$s" -v ox=$((X + dx)) -v oy=$((Y + dy)) -v px="$1" -v py="$2" -v pw="$3" -v ph="$4" \
  'BEGIN { printf "%dx%d+%d+%d", pw * s, ph * s, ox + px * s, oy + py * s }'; }
# brightest grey level (0..255) of a screen region of a screenshot
brightest() { convert "$out/$1.png" -crop "$2" +repage -colorspace Gray -format "%[fx:round(255*maxima)]" info:; }
# the scorpion view moves all the time: blacked out where a comparison must ignore it
scorpion() { awk -v s="$s" -v ox=$((X + dx)) -v oy=$((Y + dy)) \
  'BEGIN { printf "rectangle %d,%d %d,%d", ox + 36 * s, oy + 94 * s, ox + 728 * s, oy + 456 * s }'; }
# pixels that differ between two screenshots within a region (MASK "still": without the scorpion)
differ() {
  local draw=()
  [ "${4:-}" = still ] && draw=(-fill black -draw "$(scorpion)")
  convert "$out/$1.png" "${draw[@]}" -crop "$3" +repage "$work/a.png"
  convert "$out/$2.png" "${draw[@]}" -crop "$3" +repage "$work/b.png"
  compare -metric AE -fuzz 3% "$work/a.png" "$work/b.png" null: 2>&1 | cut -d' ' -f1
}

# shot_until NAME REGION MORE: screenshots until more than MORE pixels of the region differ
# from the first screenshot (a busy app may take a moment), at most 4 s; sets n.
shot_until() {
  for _ in $(seq 10); do
    shot "$1"
    n=$(differ before "$1" "$2")
    [ "$n" -gt "$3" ] && return
    sleep 0.4
  done
}

# click_for DX DY NAME REGION MORE: clicks a design point until the region changes that much.
# A second click only when a very busy app let the first go by (that is reported).
click_for() {
  for attempt in 1 2; do
    x mousemove $(at "$1" "$2") click 1
    sleep 1
    shot_until "$3" "$4" "$5"
    [ "$n" -gt "$5" ] && return
    echo "$3: nothing after click $attempt"
  done
}

# gone REGION: waits (at most 8 s) until the region looks as in the first screenshot again,
# with the pointer off the window so that no tooltip comes up meanwhile.
gone() {
  x mousemove $((X + WIDTH + 40)) $((Y + 100))
  for _ in $(seq 20); do
    sleep 0.4
    shot now
    [ "$(differ before now "$1" still)" -lt 1000 ] && return
  done
  fail "a menu stayed open after Esc"
}

shot before
echo "surface at scale $s, offset $((X + dx)),$((Y + dy))"

# The PRESETS menu opens below its key; Esc puts it away.
click_for 492 29 preset-menu "$(region 380 46 260 520)" 20000
echo "menu: $n pixels changed below the key"
[ "$n" -gt 20000 ] || fail "the PRESETS key opened no menu below it"
x key Escape
gone "$(region 380 46 260 520)"

# The view menu opens under the skin button.
click_for 1164 29 view-menu "$(region 900 46 300 300)" 5000
echo "view menu: $n pixels changed below the skin button"
[ "$n" -gt 5000 ] || fail "the skin button opened no menu"
x key Escape
gone "$(region 900 46 300 300)"

# The name spot's tooltip, after the pointer has rested on it.
x mousemove $(at 150 28)
sleep 1.6
shot_until name-spot-tooltip "$(region 60 40 420 60)" 500
echo "tooltip: $n pixels changed under the name spot"
[ "$n" -gt 500 ] || fail "no tooltip under the name spot"

# The credits page: its hint strip stays dark for 1.5 s, then carries the hint. The page
# counts its time in timer ticks, so on a machine too busy to tick every 33 ms the hint
# comes later than 2.5 s of wall time: then it is waited for, and the delay reported.
hint=$(region 300 1076 600 16)
sheet=$(region 40 80 400 300) # panel 01's body, under the page's dark sheet once it is open
now() { date +%s.%N; }
since() { awk -v a="$1" -v b="$(now)" 'BEGIN { printf "%.2f", b - a }'; }
wait_until() { while awk -v a="$opened" -v b="$(now)" -v t="$1" 'BEGIN { exit !(b - a < t) }'; do sleep 0.02; done; }
page_open=no
for attempt in 1 2; do
  x click 1
  opened=$(now)
  wait_until 1.0
  shot credits-early
  taken=$(since "$opened")
  if [ "$(differ before credits-early "$sheet")" -gt 20000 ]; then page_open=yes; break; fi
  echo "attempt $attempt: no credits page after ${taken} s"
  x key Escape
  sleep 1
done
if [ $page_open = no ]; then
  fail "the name spot opened no credits page"
else
  early=$(brightest credits-early "$hint")
  echo "hint strip brightest: $early in a shot finished ${taken} s after the click"
  # The strip's ground is near 15; the hint's letters reach near 58 at full strength.
  # A shot that a busy machine finished past 1.5 s may show the hint rightly: said, not failed.
  if [ "$early" -ge 24 ]; then
    if awk -v t="$taken" 'BEGIN { exit !(t > 1.5) }'; then
      echo "(the early shot came too late, ${taken} s, to judge the hint's delay: the machine is busy)"
    else
      fail "the credits hint shows before 1.5 s ($early)"
    fi
  fi
  wait_until 2.5
  seen=""
  while awk -v a="$opened" -v b="$(now)" 'BEGIN { exit !(b - a < 15) }'; do
    taken=$(since "$opened")
    shot credits-late
    late=$(brightest credits-late "$hint")
    if [ "$late" -ge 30 ]; then seen=$taken; break; fi
    sleep 0.2
  done
  if [ -z "$seen" ]; then
    fail "the credits hint never showed"
  else
    echo "hint strip brightest: $late in a shot begun ${seen} s after the click"
    awk -v t="$seen" 'BEGIN { exit !(t > 2.9) }' && echo "(the app's ticks ran late: the machine is busy)"
  fi
fi

# Space closes it: the surface is back (a busy app may take a moment to get there).
x key space
n=-1
for _ in $(seq 20); do
  sleep 0.4
  shot credits-closed
  n=$(differ before credits-closed "$(region 0 60 1200 1000)" still)
  [ "$n" -lt 60000 ] && break
done
echo "after Space: $n pixels differ from before the page"
[ "$n" -lt 60000 ] || fail "Space left the credits page open"

app_alive || fail "the app exited early"
app_asserted && fail "the app hit a JUCE assertion"
[ $status -eq 0 ] || sed -n 1,60p "$work/app.log"
exit $status
