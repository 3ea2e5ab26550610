#!/bin/sh
# Runs a command inside a network (and mount) namespace made for it, holding
# only a loopback interface, so that tests that broadcast, multicast or bind
# well-known ports never touch the machine's own network.
# Exits 77 (skipped) when namespaces are unavailable, except under CI=true,
# where that is a failure.
PATH=$PATH:/usr/sbin:/sbin
export PATH

if [ "${GANLET_NETNS:-}" = 1 ]; then
  if [ "$(readlink /proc/self/ns/net)" = "${GANLET_PARENT_NETNS:-}" ]; then
    echo "in_netns: not inside a namespace of our own" >&2
    exit 1
  fi
  ip link set lo up || exit 1
  exec "$@"
fi

# GANLET_USERNS=1 makes root take the way of other users too: a user
# namespace of our own, whose root owns the new namespaces.
if [ "$(id -u)" = 0 ] && [ "${GANLET_USERNS:-}" != 1 ]; then
  flags="--net --mount"
else
  flags="--net --mount --map-root-user"
fi
if ! unshare $flags true 2>/dev/null; then
  if [ "${CI:-}" = true ]; then
    echo "in_netns: network namespaces are unavailable, and CI requires them" >&2
    exit 1
  fi
  echo "in_netns: network namespaces are unavailable; skipping" >&2
  exit 77
fi
GANLET_PARENT_NETNS=$(readlink /proc/self/ns/net)
GANLET_NETNS=1
export GANLET_PARENT_NETNS GANLET_NETNS
exec unshare $flags -- "$0" "$@"
