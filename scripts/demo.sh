#!/bin/sh
# Sets up, then shows the tool's main job on this machine without hardware:
# a network update of simulated printers (the printer lab, on a private
# network of its own), operated on your display when there is one, else
# offscreen by a script that prints each page and saves its picture (into
# build/demo/); then
# what each printer received and the version it reports now, and a
# command-line send to one of them. Last, command-line sends over the
# parallel port (a FIFO stands for /dev/lp0) and to a USB printer (a fake
# device tree whose device node is a FIFO).
set -eu
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/setup.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
bin=$root/build/bin
cp "$bin/ganlet" "$bin/libganlet_engine.so" "$bin/libganlet_wizard.so" "$bin/libnorvotekas3.so" \
  "$bin/libnorvotekausb.so" "$work/"
mkdir -m 700 "$work/run"
pictures=$root/build/demo
rm -rf "$pictures"
mkdir -p "$pictures"

# The network update: an office of four printers, three of the model the
# configuration names; a firmware file for the controller.
{
  printf '@PJL COMMENT VERSION:RELEASE=01.40.00\r\n@PJL ENTER LANGUAGE=DOWNLOAD\r\nVK4410\r\n'
  printf '\000'
  head -c 2000000 /dev/urandom
} >"$work/update.prn"
cat >"$work/office.lab" <<'EOF'
[printer]
serial = VK4410A001
restart-ms = 5000
[printer]
form = semicolon
serial = VK4410A002
restart-ms = 5000
zero-version-ms = 20000
[printer]
serial = VK4410A003
restart-ms = 8000
[printer]
model = Lino 220 Laser
serial = LN220B017
EOF
printf 'PORT=LAN\r\nMDL=Vask 4410qe MFP\r\nFILE1=update.prn,ON\r\nID=VK4410\r\nTIMEOUT=300\r\n' \
  >"$work/plain.ini"
"$bin/ganlet-scramble" "$work/plain.ini" "$work/NORVOTEKA.INI"
echo "NORVOTEKA.INI (shown plain):"
sed 's/^/  /' "$work/plain.ini" | tr -d '\r'
echo
XDG_RUNTIME_DIR=${XDG_RUNTIME_DIR:-$work/run} GANLET_USERNS=${GANLET_USERNS:-} \
  "$root/tests/support/in_netns.sh" "$bin/ganlet-demo" "$work" "$pictures"
echo

# Sends the sample through ganlet into the FIFO $1 and reports.
{
  printf '\033%%-12345X@PJL COMMENT VERSION:SAMPLE=1.0\r\n@PJL ENTER LANGUAGE=DOWNLOAD\r\n'
  head -c 3000000 /dev/urandom
} >"$work/sample.prn"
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
