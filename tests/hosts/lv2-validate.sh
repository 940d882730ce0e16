#!/usr/bin/env bash
# Validates the built LV2 bundle's description: lv2_validate must find no error, and a
# host must read the maker's own homepage and e-mail.
#   lv2-validate.sh BUNDLE URI
set -euo pipefail
bundle=$1
uri=$2

# The validator splits its arguments at blanks: work on a copy at a path without any.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$bundle" "$work/plugin.lv2"

report="$work/report.txt"
status=0
lv2_validate "$work"/plugin.lv2/*.ttl >"$report" 2>&1 || status=$?
grep -v '^Skipping file' "$report" || true
if [ "$status" -ne 0 ] || grep -q '^error' "$report" || ! grep -q '^Found 0 errors' "$report"; then
  echo "FAIL: the bundle's description does not validate"
  exit 1
fi

info=$(LV2_PATH="$work" lv2info "$uri" 2>&1)
email=$(sed -n 's/^\s*Author Email:\s*//p' <<<"$info")
homepage=$(sed -n 's/^\s*Author Homepage:\s*//p' <<<"$info")
echo "maker: $email $homepage"
case "$email" in mailto:*@*) ;; *) echo "FAIL: author e-mail is '$email'"; exit 1 ;; esac
case "$homepage" in https://*) ;; *) echo "FAIL: author homepage is '$homepage'"; exit 1 ;; esac
echo "PASS"
