#!/usr/bin/env bash
# The standalone app while a factory preset plays, in each skin and in both layouts of the
# ZUVUVI section (with shores and the tide crossing between them): pictures of the whole
# window, of section 01 (the scorpion) and of the ZUVUVI section, into the folder given.
# Checks that the app runs clean, that the scorpion is drawn in light and that it moves.
#   standalone-effects-shots.sh APP STATE-TOOL OUT [PRESET]
set -u
app=$1
tool=$2
out=${3:-.}
preset=${4:-9}
mkdir -p "$out"
source "$(dirname "$0")/standalone-env.sh"

start_display 1920x1080
start_jack
export VESK_WINDOW_CHECK=1

status=0
fail() { echo "$1"; status=1; }

stop_app() {
  kill "$apppid" 2>/dev/null
  wait "$apppid" 2>/dev/null
}

# crop SHOT X Y W H OUT: a rectangle of the design surface out of a screenshot.
crop() {
  local shot=$1 w h geo
  read -r w h < <(identify -format '%w %h' "$shot")
  geo=$(awk -v w="$w" -v h="$h" -v x="$2" -v y="$3" -v cw="$4" -v ch="$5" 'BEGIN {
    s = w / 1200; if (h / 1100 < s) s = h / 1100;
    dx = int ((w - 1200 * s) / 2 + 0.001); dy = int ((h - 1100 * s) / 2 + 0.001);
    printf "%dx%d+%d+%d", cw * s, ch * s, dx + x * s, dy + y * s }')
  convert "$shot" -crop "$geo" +repage "$6"
}

# Share of a picture's pixels brighter than the given grey level (0..100).
bright() { convert "$1" -colorspace Gray -threshold "$2%" -format "%[fx:mean]" info:; }

for skin in 0 1 2; do
  for layout in line pad; do
    name="skin$skin-$layout"
    mkdir -p "$HOME/.config/Kelmoria"
    cat >"$HOME/.config/Kelmoria/VESK PELQUEN.settings" <<EOF
<?xml version="1.0" encoding="UTF-8"?>
<PROPERTIES>
  <VALUE name="skin" val="$skin"/>
</PROPERTIES>
EOF
    args=(crossing)
    [ "$layout" = pad ] && args+=(pad)
    "$tool" "$HOME/.config/VESK HALVORINE.settings" "$preset" "${args[@]}" || { fail "$name: no state"; continue; }

    start_app "$app"
    [ -n "$window" ] || { fail "$name: no window"; sed -n 1,40p "$work/app.log"; continue; }
    # The pointer off the window, so no tooltip covers the pictures.
    DISPLAY=$display xdotool mousemove 1919 1079 2>/dev/null
    wait_title_bar "$name"
    win=$(app_window)
    shot="$out/effects-$name.png"
    # Pairs of pictures 0.4 s apart until the scorpion is lit and moves: a busy machine
    # takes a while to get the sound and the animation going (at most ~20 s).
    taken=no lit=0 moved=0
    for _ in $(seq 20); do
      DISPLAY=$display import -window "$win" "$shot" 2>/dev/null || { sleep 1; continue; }
      sleep 0.4
      DISPLAY=$display import -window "$win" "$work/later.png" 2>/dev/null || { sleep 1; continue; }
      taken=yes
      crop "$shot" 24 64 716 440 "$out/effects-$name-scorpion.png"
      crop "$work/later.png" 24 64 716 440 "$work/later-scorpion.png"
      lit=$(bright "$out/effects-$name-scorpion.png" 55)
      moved=$(compare -metric AE "$out/effects-$name-scorpion.png" "$work/later-scorpion.png" null: 2>&1)
      awk -v b="$lit" -v m="${moved%% *}" 'BEGIN { exit !(b > 0.004 && m > 200) }' && break
      sleep 0.6
    done
    [ $taken = yes ] || { fail "$name: no screenshot"; stop_app; continue; }
    crop "$shot" 808 670 368 224 "$out/effects-$name-zuvuvi.png"
    crop "$shot" 362 670 438 224 "$out/effects-$name-echo-mixer.png"

    awk -v b="$lit" 'BEGIN { exit !(b > 0.004) }' || fail "$name: section 01 has hardly any light ($lit)"
    awk -v m="${moved%% *}" 'BEGIN { exit !(m > 200) }' || fail "$name: the scorpion stands still ($moved pixels changed)"

    app_alive || fail "$name: the app exited early"
    app_asserted && fail "$name: the app hit a JUCE assertion"
    echo "$name: light $lit, moved ${moved%% *} px -> $shot"
    stop_app
  done
done

[ $status -eq 0 ] || sed -n 1,60p "$work/app.log"
exit $status
