#!/bin/sh
# The library exports exactly what exports.expected lists (demangled, one a
# line): a missing export fails, and so does one that is not listed.
lib=$1
expected=${2:-$(dirname "$0")/exports.expected}
[ -f "$lib" ] || { echo "no library: $lib" >&2; exit 1; }
[ -f "$expected" ] || { echo "no list: $expected" >&2; exit 1; }
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
nm -D --defined-only "$lib" >"$tmp/nm" || exit 1
awk '{print $3}' "$tmp/nm" | c++filt | LC_ALL=C sort -u >"$tmp/have"
grep -v '^#' "$expected" | grep -v '^$' | LC_ALL=C sort -u >"$tmp/want"
bad=0
LC_ALL=C comm -13 "$tmp/have" "$tmp/want" | sed 's/^/missing export: /' >"$tmp/missing"
LC_ALL=C comm -23 "$tmp/have" "$tmp/want" | sed 's/^/unexpected export: /' >"$tmp/extra"
[ -s "$tmp/missing" ] && { cat "$tmp/missing" >&2; bad=1; }
[ -s "$tmp/extra" ] && { cat "$tmp/extra" >&2; bad=1; }
exit $bad
