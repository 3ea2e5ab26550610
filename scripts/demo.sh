#!/bin/sh
# Sets up, then shows the tool's main job on this machine without hardware:
# command-line sends of a sample update file over the parallel port (a FIFO
# stands for /dev/lp0) and to a USB printer (a fake device tree whose device
# node is a FIFO), each with its exit code and whether the bytes arrived
# unchanged.
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$root/build/bin
cp "$bin/ganlet" "$bin/libganlet_engine.so" "$bin/libnorvotekausb.so" "$work/"
mkdir -m 700 "$work/run"
{
  printf '\033%%-12345X@PJL COMMENT VERSION:SAMPLE=1.0\r\n@PJL ENTER LANGUAGE=DOWNLOAD\r\n'
  head -c 3000000 /dev/urandom
} >"$work/sample.prn"

# Sends the sample through ganlet into the FIFO $1 and reports.
send() {
  fifo=$1 label=$2
  shift 2
  cat "$fifo" >"$work/received" &
  reader=$!
  exec 4>"$fifo" # returns once the reader has its end open
  rc=0
  XDG_RUNTIME_DIR="$work/run" "$work/ganlet" "/File:$work/sample.prn" "$@" || rc=$?
  exec 4>&-
  wait "$reader"
  if cmp -s "$work/sample.prn" "$work/received"; then
    result="the $(wc -c <"$work/sample.prn") bytes arrived unchanged"
  else
    result="the bytes did not arrive unchanged"
  fi
  echo "$label: exit code $rc, $result"
}

mkfifo "$work/lp0"
echo "parallel.device = $work/lp0" >"$work/ganlet.conf"
send "$work/lp0" "ganlet /Port:PARALLEL" /Port:PARALLEL

usb=$work/usb
mkdir -p "$usb/sys/class/usbmisc/lp0/device" "$usb/dev/usb"
echo "MFG:Norvoteka;CMD:PJL;MDL:TK-5000;CLS:PRINTER;" >"$usb/sys/class/usbmisc/lp0/device/ieee1284_id"
mkfifo "$usb/dev/usb/lp0"
echo "root = $usb" >"$work/norvotekausb.conf"
send "$usb/dev/usb/lp0" "ganlet /Port:USB /Opt:/dev/usb/lp0" /Port:USB /Opt:/dev/usb/lp0
