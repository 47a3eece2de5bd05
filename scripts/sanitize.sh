#!/usr/bin/env bash
# Builds the tests under a sanitizer and runs them; a sanitizer's report fails
# the program that made it.
#   scripts/sanitize.sh asan|tsan [label...] [-- ctest arguments]
# asan: AddressSanitizer with UndefinedBehaviorSanitizer; tsan: ThreadSanitizer.
# With labels, only those layers' programs are built and run, e.g.
#   scripts/sanitize.sh tsan realtime service -- -R realtime --repeat until-fail:5
set -euo pipefail
cd "$(dirname "$0")/.."
preset=${1:-}
case "$preset" in
  asan|tsan) shift ;;
  *) echo "usage: scripts/sanitize.sh asan|tsan [label...] [-- ctest arguments]" >&2; exit 2 ;;
esac
labels=()
while [ $# -gt 0 ] && [ "$1" != "--" ]; do labels+=("$1"); shift; done
[ "${1:-}" = "--" ] && shift

if [ ! -f "build-$preset/CMakeCache.txt" ]; then
  launcher=()
  if command -v ccache >/dev/null; then
    launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
  fi
  cmake --preset "$preset" "${launcher[@]}" >/dev/null
fi
jobs=$(nproc 2>/dev/null || echo 2)
filter=()
if [ ${#labels[@]} -gt 0 ]; then
  cmake --build --preset "$preset" -j "$jobs" --target "${labels[@]/#/tests-}"
  regex=$(IFS='|'; echo "${labels[*]}")
  filter=(-L "^($regex)\$")
else
  cmake --build --preset "$preset" -j "$jobs"
fi
ctest --preset "$preset" -j "$jobs" "${filter[@]}" "$@"
