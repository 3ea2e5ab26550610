#!/usr/bin/python3
# One object served to snmpd through pass_persist, each answer after a delay,
# so that agents of one network answer a broadcast in a known order.
# Usage: slow_object.py DELAY_MS OID TYPE VALUE
import sys
import time


def parse(text):
    return tuple(int(x) for x in text.strip().strip('.').split('.') if x)


def main():
    delay, oid, kind, value = int(sys.argv[1]) / 1000.0, parse(sys.argv[2]), sys.argv[3], sys.argv[4]
    read, out = sys.stdin.readline, sys.stdout
    while True:
        line = read()
        if not line:
            break
        command = line.strip()
        if not command:
            continue
        if command == 'PING':
            out.write('PONG\n')
            out.flush()
            continue
        asked = parse(read())
        if command == 'set':
            read()
            out.write('not-writable\n')
        elif (command == 'get' and asked == oid) or (command == 'getnext' and asked < oid):
            time.sleep(delay)
            out.write('.%s\n%s\n%s\n' % ('.'.join(map(str, oid)), kind, value))
        else:
            out.write('NONE\n')
        out.flush()


main()
