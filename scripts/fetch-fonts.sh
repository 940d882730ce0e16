#!/usr/bin/env bash
# Fetches the two embedded typefaces from their npm packages (pinned versions,
# checked by checksum) into lookandfeel/fonts/. Safe to run again: fonts that are
# already in place with the right checksum are kept.
set -euo pipefail
cd "$(dirname "$0")/.."
dest=lookandfeel/fonts

# package version tarball-sha256 font-path-in-package font-file font-sha256 licence-file
fonts=(
  "@expo-google-fonts/saira-condensed 0.4.1 51f3f5ac6899011a6e449c4eb12d482f76c5e7d1f3b893884acb08c31bb5ac01 600SemiBold/SairaCondensed_600SemiBold.ttf SairaCondensed-SemiBold.ttf 5ff1f7697e8b0ec1e46c772d0d1a7b164811898133699da7c05fc8dde3235bac OFL-SairaCondensed.txt"
  "@expo-google-fonts/syncopate 0.4.1 5a7a1a5f35688e2a60a26c8a243cb18463008361494cdf362de4d7ccd59f4d51 700Bold/Syncopate_700Bold.ttf Syncopate-Bold.ttf de482d4a6a2157d39a58d23c282273b91b76d237413afef112cda34a08a68563 LICENSE-Syncopate.txt"
)

sha() { sha256sum "$1" | cut -d' ' -f1; }

mkdir -p "$dest"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for entry in "${fonts[@]}"; do
  read -r pkg version tarsum inner file fontsum licence <<<"$entry"
  if [ -f "$dest/$file" ] && [ "$(sha "$dest/$file")" = "$fontsum" ] && [ -f "$dest/$licence" ]; then
    continue
  fi
  command -v npm >/dev/null || { echo "fetch-fonts: npm is needed (scripts/deps.sh installs it)" >&2; exit 1; }
  tgz=$(cd "$work" && npm pack --silent "$pkg@$version" | tail -n 1)
  if [ "$(sha "$work/$tgz")" != "$tarsum" ]; then
    echo "fetch-fonts: $pkg@$version does not match its checksum; nothing installed" >&2
    exit 1
  fi
  mkdir -p "$work/${tgz%.tgz}"
  tar -xzf "$work/$tgz" -C "$work/${tgz%.tgz}" "package/$inner" package/LICENSE_FONT
  if [ "$(sha "$work/${tgz%.tgz}/package/$inner")" != "$fontsum" ]; then
    echo "fetch-fonts: $inner in $pkg@$version does not match its checksum" >&2
    exit 1
  fi
  cp "$work/${tgz%.tgz}/package/$inner" "$dest/$file"
  cp "$work/${tgz%.tgz}/package/LICENSE_FONT" "$dest/$licence"
  echo "fetch-fonts: $dest/$file from $pkg@$version"
done
