#!/bin/sh
# check_exports.sh fails on a list that lacks one of the library's exports
# (an unexpected export) and on one that names an export the library lacks.
here=$(dirname "$0")
lib=$1
tmp=$(mktemp -d) || exit 1
trap 'rm -rf "$tmp"' EXIT
grep -v '^TEKAGetDeviceInfo$' "$here/exports.expected" >"$tmp/short"
{ cat "$here/exports.expected"; echo TEKANoSuchFunction; } >"$tmp/long"
"$here/check_exports.sh" "$lib" "$tmp/short" 2>"$tmp/short.err" && { echo "short list passed" >&2; exit 1; }
grep -qx 'unexpected export: TEKAGetDeviceInfo' "$tmp/short.err" || { cat "$tmp/short.err" >&2; exit 1; }
"$here/check_exports.sh" "$lib" "$tmp/long" 2>"$tmp/long.err" && { echo "long list passed" >&2; exit 1; }
grep -qx 'missing export: TEKANoSuchFunction' "$tmp/long.err" || { cat "$tmp/long.err" >&2; exit 1; }
exit 0
