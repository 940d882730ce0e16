#!/usr/bin/env bash
# The four panels in the standalone app, opened by clicking their top-bar keys, in each
# skin: a screenshot of each panel open over the window into the folder given. Probes that
# a panel covers its place while open, that the next key's panel replaces it, and that a
# second click on its key closes it again.
set -u
app=$1
out=${2:-.}
mkdir -p "$out"
source "$(dirname "$0")/standalone-env.sh"

start_display 1400x1300
start_jack
export VESK_WINDOW_CHECK=1

status=0
fail() { echo "$1"; status=1; }
x() { DISPLAY=$display xdotool "$@"; }
shot() { DISPLAY=$display import -window root "$1" 2>/dev/null || fail "no screenshot $1"; }

# at DX DY: screen coordinates of a design point (the surface is scaled and centred).
at() { awk -v s="$s" -v ox=$((X + dx)) -v oy=$((Y + dy)) -v px="$1" -v py="$2" 'BEGIN { printf "%d %d", ox + px * s, oy + py * s }'; }
# region X Y W H (design) -> an ImageMagick crop geometry on the screen.
region() { awk -v s="$s" -v ox=$((X + dx)) -v oy=$((Y + dy)) -v px="$1" -v py="$2" -v pw="$3" -v ph="$4" \
  'BEGIN { printf "%dx%d+%d+%d", pw * s, ph * s, ox + px * s, oy + py * s }'; }
# differ A B REGION: pixels that differ between two screenshots within a region
differ() {
  convert "$1" -crop "$3" +repage "$work/a.png"
  convert "$2" -crop "$3" +repage "$work/b.png"
  compare -metric AE -fuzz 3% "$work/a.png" "$work/b.png" null: 2>&1 | cut -d' ' -f1
}

# Each panel's key (its centre) and a stretch of its body clear of the window's moving
# parts (design pixels). RANDOM and RESET share the dock over the step keys; HISTORY lies
# over the voice sections; the pad panel over the right half of the lower rows.
declare -A key body
key[random]="981 29";   body[random]="40 910 680 160"
key[reset]="1085 29";   body[reset]="40 910 680 160"
key[history]="1059 29"; body[history]="872 110 288 340"
key[wxyz]="1111 29";    body[wxyz]="760 800 400 260"

# pixels of a body's region on the screen
area() { awk -v s="$s" -v r="$1" 'BEGIN { split (r, q, " "); printf "%d", q[3] * s * q[4] * s }'; }

# probe open|shut|new P [FILE]: P's body differs from the closed window in a tenth of its
# pixels or more; looks as closed again (under 1 % differ); differs from FILE's in 3 % or more.
probe() {
  local kind=$1 p=$2 ref=${3:-} n a
  a=$(area "${body[$p]}")
  case $kind in
    open) n=$(differ "$closed" "$file" "$(region ${body[$p]})"); [ "$n" -gt $((a / 10)) ] ;;
    shut) n=$(differ "$closed" "$file" "$(region ${body[$p]})"); [ "$n" -lt $((a / 100)) ] ;;
    new)  n=$(differ "$ref" "$file" "$(region ${body[$p]})"); [ "$n" -gt $((a * 3 / 100)) ] ;;
  esac
}
holds() {
  local spec
  for spec in "${probes[@]}"; do probe $spec || return 1; done
}

# press NAME FILE PROBE...: clicks the panel's key, then screenshots into FILE (for at most
# ~8 s on a busy machine) until every probe holds. A second click only when the first left
# the key's panel body as it was (a very busy app let it go by; that is reported).
press() {
  local name=$1 attempt n spec
  file=$2
  shift 2
  probes=("$@")
  for attempt in 1 2; do
    x mousemove $(at ${key[$name]}) click 1
    # off the window at once, so that no tooltip comes up over the shot
    x mousemove $((X + WIDTH + 40)) $((Y + 100))
    for _ in $(seq 20); do
      sleep 0.4
      shot "$file"
      holds && return 0
    done
    n=$(differ "$before_press" "$file" "$(region ${body[$name]})")
    [ "$attempt" = 1 ] && [ "$n" -lt $(($(area "${body[$name]}") / 100)) ] || break
    echo "$skin_name: $name: nothing after the first click, once more"
  done
  for spec in "${probes[@]}"; do probe $spec || fail "$skin_name: after clicking $name: '$spec' does not hold"; done
  return 1
}
step() { before_press=$last; press "$@"; last=$file; }

for skin in 1 0 2; do
  case $skin in 0) skin_name=VESK ;; 1) skin_name=LUZ-NEGRA ;; 2) skin_name=ACERO ;; esac
  mkdir -p "$HOME/.config/Kelmoria"
  printf '<?xml version="1.0" encoding="UTF-8"?>\n<PROPERTIES>\n  <VALUE name="skin" val="%s"/>\n</PROPERTIES>\n' "$skin" \
    >"$HOME/.config/Kelmoria/VESK PELQUEN.settings"
  : >"$work/app.log"
  start_app "$app"
  [ -n "$window" ] || { echo "no window titled VESK HALVORINE appeared"; sed -n 1,40p "$work/app.log"; exit 1; }
  wait_title_bar "$skin_name"

  win=$(app_window)
  eval "$(x getwindowgeometry --shell "$win")"
  read -r s dx dy < <(awk -v w="$WIDTH" -v h="$HEIGHT" 'BEGIN { s = w / 1200; if (h / 1100 < s) s = h / 1100;
    printf "%f %d %d", s, int ((w - 1200 * s) / 2 + 0.001), int ((h - 1100 * s) / 2 + 0.001) }')
  echo "$skin_name: surface at scale $s, offset $((X + dx)),$((Y + dy))"

  x mousemove $((X + WIDTH + 40)) $((Y + 100))
  sleep 0.5
  closed="$out/closed-$skin_name.png"
  shot "$closed"
  last=$closed

  # Each key opens its panel in place of the one open before.
  step random  "$out/random-$skin_name.png"  "open random"
  step reset   "$out/reset-$skin_name.png"   "new reset $out/random-$skin_name.png"
  step history "$out/history-$skin_name.png" "open history" "shut reset"
  step wxyz    "$out/wxyz-$skin_name.png"    "open wxyz" "shut history"
  # A second click on a key closes its own panel.
  step wxyz    "$work/wxyz-again.png"        "shut wxyz" "shut history"
  step history "$work/history-open.png"      "open history"
  step history "$work/history-again.png"     "shut history"
  step random  "$work/random-open.png"       "open random"
  step random  "$work/random-again.png"      "shut random"
  step reset   "$work/reset-open.png"        "open reset"
  step reset   "$work/reset-again.png"       "shut reset"
  echo "$skin_name: panels in $out"

  app_alive || fail "$skin_name: the app exited early"
  app_asserted && fail "$skin_name: the app hit a JUCE assertion"
  [ $status -eq 0 ] || sed -n 1,40p "$work/app.log"
  kill "$apppid" 2>/dev/null
  wait "$apppid" 2>/dev/null
done

exit $status
