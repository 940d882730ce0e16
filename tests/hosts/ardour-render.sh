#!/usr/bin/env bash
# Renders factory presets with the plug-in's own sequencer in a headless Ardour 7 session,
# once as LV2 and once as VST3, and compares their note onsets.
#   tests/hosts/ardour-render.sh [BUILD_DIR] [PRESET...]
# BUILD_DIR defaults to build/release (built with the LV2 and VST3 targets). Installs
# Ardour if it is missing. Keeps the renders in BUILD_DIR/ardour-renders.
set -euo pipefail
cd "$(dirname "$0")/../.."
build=${1:-build/release}
shift || true
presets=("$@")
[ ${#presets[@]} -gt 0 ] || presets=("INIT" "Night Freight" "Polymeter Mine" "Malpais" "Arroyo Seco" "Durango Night")
seconds=${VESK_SECONDS:-12}
block=${VESK_BLOCK:-512}
here=tests/hosts

if ! command -v ardour7-lua >/dev/null; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends ardour
fi

artefacts=$(dirname "$(ls -d "$build"/VeskPelquen_artefacts/*/LV2 | head -1)")
lv2_bundle="$artefacts/LV2/VESK HALVORINE.lv2"
vst3_bundle="$artefacts/VST3/VESK HALVORINE.vst3"
for b in "$lv2_bundle" "$vst3_bundle"; do
  [ -d "$b" ] || { echo "missing $b: build the LV2 and VST3 targets first"; exit 1; }
done
uri=$(sed -n 's/^set(VESK_LV2_URI "\(.*\)")/\1/p' cmake/Juce.cmake)

out=$(realpath "$build")/ardour-renders
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
rm -rf "$out"
mkdir -p "$out" "$work/home/.config/ardour7/export" "$work/home/.vst3" "$work/lv2"
export HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" QT_QPA_PLATFORM=offscreen
cp "$here/vesk-float.preset" "$XDG_CONFIG_HOME/ardour7/export/"

# LV2: a blank-free copy of the bundle on LV2_PATH.
cp -r "$lv2_bundle" "$work/lv2/vesk.lv2"
export LV2_PATH="$work/lv2"

# VST3: linked into the private ~/.vst3 and scanned into Ardour's cache.
ln -s "$(realpath "$vst3_bundle")" "$HOME/.vst3/VESK HALVORINE.vst3"
scan=$(LD_LIBRARY_PATH=/usr/lib/ardour7 /usr/lib/ardour7/ardour-vst3-scanner -v "$HOME/.vst3/VESK HALVORINE.vst3" 2>&1 || true)
vst3_name=$(sed -n 's/.*Found Plugin: *//p' <<<"$scan" | head -1 | sed 's/^ *//; s/ *$//')
[ -n "$vst3_name" ] || { echo "$scan"; echo "the VST3 scanner found no plug-in"; exit 1; }

# Ardour sometimes aborts during an export or while shutting down: the file decides, and
# a short or missing one is rendered again.
render() { # format plugin preset file
  local want=$((seconds * 48000 * 2 * 4)) try wav size folder session
  for try in 1 2 3; do
    session="$work/session-$RANDOM$RANDOM" folder="$work/export-$RANDOM$RANDOM"
    mkdir -p "$folder"
    VESK_FORMAT=$1 VESK_PLUGIN=$2 VESK_PRESET=$3 VESK_OUT=$folder VESK_NAME=render \
      VESK_SECONDS=$seconds VESK_BLOCK=$block VESK_SESSION=$session \
      timeout 300 ardour7-lua "$here/ardour-render.lua" >"$folder/log.txt" 2>&1 || true
    wav=$(ls "$folder"/*.wav 2>/dev/null | head -1 || true)
    size=$( [ -n "$wav" ] && stat -c %s "$wav" || echo 0)
    if [ "$size" -ge "$want" ]; then
      grep -a "^RENDERED" "$folder/log.txt" || true
      mv "$wav" "$4"
      return 0
    fi
  done
  tail -20 "$folder/log.txt"
  echo "no render of $3 ($1)"
  return 1
}

failed=0
for preset in "${presets[@]}"; do
  name=$(tr ' A-Z' '-a-z' <<<"$preset")
  render LV2 "$uri" "$preset" "$out/$name-lv2.wav"
  render VST3 "$vst3_name" "$preset" "$out/$name-vst3.wav"
  printf '%-16s ' "$preset"
  python3 "$here/onsets.py" "$out/$name-lv2.wav" "$out/$name-vst3.wav" || failed=1
done
[ "$failed" -eq 0 ] && echo "PASS: LV2 and VST3 play the same onsets" || { echo "FAIL: the onsets differ"; exit 1; }
