#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need. Safe to run again.
set -euo pipefail
pkgs=(
  build-essential cmake ninja-build pkg-config clang
  juce-modules-source
  libgtest-dev libgmock-dev googletest libbenchmark-dev libhwy-dev
  libasound2-dev libjack-jackd2-dev libfreetype-dev libfontconfig1-dev
  libx11-dev libxcomposite-dev libxcursor-dev libxext-dev libxinerama-dev
  libxrandr-dev libxrender-dev libglu1-mesa-dev mesa-common-dev
  libpng-dev libjpeg-dev zlib1g-dev
  fonts-dejavu-core xvfb xdotool imagemagick jackd2
  lv2-dev sordi lilv-utils
)
missing=()
command -v npm >/dev/null || pkgs+=(npm)
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  SUDO=""; [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -q
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# The embedded typefaces come from npm; the build needs them.
bash "$(dirname "$0")/fetch-fonts.sh"
