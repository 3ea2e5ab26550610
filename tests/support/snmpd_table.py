#!/usr/bin/python3
# Objects of the test agent, served to snmpd through pass_persist.
#   snmpd_table.py ROWS STRING_LENGTH
#     BASE.1.1.1.<row>  INTEGER    row
#     BASE.1.1.2.<row>  STRING     "row <row> " padded with "x" to the length asked
#     BASE.1.1.3.<row>  Counter32  row * 1000
#     BASE.2.0          INTEGER    0, writable (the only writable object here)
#   snmpd_table.py --slow DELAY_MS OID TEXT
#     OID               STRING     TEXT, each answer after the delay, so that
#                                  agents answer a broadcast in a known order
import bisect
import sys
import time

BASE = (1, 3, 6, 1, 4, 1, 8072, 9999, 9999)
WRITABLE = BASE + (2, 0)


def row_text(row, length):
    text = 'row %d ' % row
    return text + 'x' * (length - len(text)) if length > len(text) else text


def parse(text):
    return tuple(int(x) for x in text.strip().strip('.').split('.') if x)


def serve(objects, writable=(), delay=0.0):
    keys = sorted(objects)
    read, out = sys.stdin.readline, sys.stdout
    while True:
        line = read()
        if not line:
            break
        command = line.strip()
        if not command:
            continue  # snmpd ends a set with an empty line
        if command == 'PING':
            out.write('PONG\n')
            out.flush()
            continue
        oid = parse(read())
        if command == 'set':
            value = read().split(None, 1)
            if oid in writable and value[0] == 'integer':
                objects[oid] = ('integer', value[1].strip())
                out.write('DONE\n')
            else:
                out.write('not-writable\n')
        else:
            if command == 'get':
                key = oid if oid in objects else None
            else:
                at = bisect.bisect_right(keys, oid)
                key = keys[at] if at < len(keys) else None
            if key is None:
                out.write('NONE\n')
            else:
                time.sleep(delay)
                kind, value = objects[key]
                out.write('.%s\n%s\n%s\n' % ('.'.join(map(str, key)), kind, value))
        out.flush()


def main():
    if sys.argv[1] == '--slow':
        delay, oid, text = int(sys.argv[2]) / 1000.0, parse(sys.argv[3]), ' '.join(sys.argv[4:])
        serve({oid: ('string', text)}, delay=delay)
        return
    rows, length = int(sys.argv[1]), int(sys.argv[2])
    objects = {}
    for row in range(1, rows + 1):
        objects[BASE + (1, 1, 1, row)] = ('integer', str(row))
        objects[BASE + (1, 1, 2, row)] = ('string', row_text(row, length))
        objects[BASE + (1, 1, 3, row)] = ('counter', str(row * 1000))
    objects[WRITABLE] = ('integer', '0')
    serve(objects, writable=(WRITABLE,))


main()
