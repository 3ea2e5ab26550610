#!/bin/sh
# The library exports only the TEKA and Ovx C functions and the option
# classes; every other symbol stays inside.
lib=$1
[ -f "$lib" ] || { echo "no library: $lib" >&2; exit 1; }
syms=$(nm -D --defined-only "$lib" | awk '{print $3}') || exit 1
bad=0
for s in $syms; do
  case "$s" in
    TEKA*|Ovx*) continue ;;
  esac
  d=$(echo "$s" | c++filt)
  case "$d" in
    IOvxDevOption::*|COvxDevCommOption::*|CTEKADevCommOption::*|COvxTaviOption::*|CTEKAOption::*) continue ;;
    "vtable for "*|"typeinfo for "*|"typeinfo name for "*)
      cls=${d#vtable for }; cls=${cls#typeinfo name for }; cls=${cls#typeinfo for }
      case "$cls" in
        IOvxDevOption|COvxDevCommOption|CTEKADevCommOption|COvxTaviOption|CTEKAOption) continue ;;
      esac ;;
  esac
  echo "unexpected export: $d" >&2
  bad=1
done
# Symbols that must be there once the interface is built are listed in
# exports.expected (one name per line); every one of them must be exported.
expected=$(dirname "$0")/exports.expected
if [ -f "$expected" ]; then
  while read -r want; do
    [ -z "$want" ] && continue
    echo "$syms" | grep -qx "$want" || { echo "missing export: $want" >&2; bad=1; }
  done < "$expected"
fi
exit $bad
