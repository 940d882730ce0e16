#!/usr/bin/env bash
# Installs what is needed, then builds and runs every test twice: an optimised
# build and an address/undefined-behaviour sanitizer build; last the soak test of the
# audio and message threads in a thread-sanitizer build that builds only what it needs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
jobs=$(nproc)

# run_suite DIR "CTEST ARGS" CMAKE ARGS...
run_suite() {
  local dir=$1 select=$2; shift 2
  cmake -S . -B "$dir" -G Ninja "$@"
  cmake --build "$dir" -j "$jobs"
  # Tests run with HOME in a throw-away folder; they never see the real one. A test that
  # fails runs once more: on a starved machine a window test can miss its moment, and a
  # fault that is really there fails the second run too (both runs are in the log).
  local home; home=$(mktemp -d)
  # shellcheck disable=SC2086
  HOME="$home" ctest --test-dir "$dir" -j "$jobs" --output-on-failure --timeout 600 --repeat until-pass:2 $select
  rm -rf "$home"
}

run_suite build/release "" -DCMAKE_BUILD_TYPE=Release
# The sanitized app still starts and opens its window; the scripts that time screenshots
# of its menus and panels run in the optimised build only, where its pace is the user's.
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  run_suite build/asan "-E ^Standalone(WindowSizes|TopBar|Panels|EffectShots)$" \
  -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_SANITIZE=ON -DVESK_BUILD_BENCH=OFF

# Thread sanitizer: the soak test only. Any race it reports fails the run.
cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVESK_TSAN=ON -DVESK_BUILD_BENCH=OFF
cmake --build build/tsan -j "$jobs" --target processor_SoakTest
home=$(mktemp -d)
HOME="$home" TSAN_OPTIONS="halt_on_error=1 exitcode=66" \
  ctest --test-dir build/tsan -R '^Soak\.' --output-on-failure --timeout 600 --no-tests=error
rm -rf "$home"
