#!/bin/sh
# Fails when a tracked C or C++ file is not formatted as .clang-format says;
# `scripts/check_format.sh --fix` formats them instead.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
if [ "${1:-}" = --fix ]; then
  set -- -i
else
  set -- --dry-run -Werror
fi
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
  git ls-files -z '*.c' '*.cpp' '*.h'
else
  find . -path './build*' -prune -o -path ./.git -prune -o \
    \( -name '*.c' -o -name '*.cpp' -o -name '*.h' \) -print0
fi | xargs -0 -n 40 -P "$(nproc)" clang-format "$@"
