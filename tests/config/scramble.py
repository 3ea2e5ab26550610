#!/usr/bin/env python3
"""A second, independent scrambler for the tests' configuration files.

Reads the two key tables from the tool's header and walks the index
sequences as they are described: A runs 0..79 once, then 1..78, 0 over and
over; B runs 0..11 once, then 1..10, 0 over and over.

    scramble.py SCRAMBLE_HEADER INPUT OUTPUT [INPUT OUTPUT ...]
"""
import itertools
import re
import sys


def table(source, name, size):
    match = re.search(name + r"\[" + str(size) + r"\]\s*=\s*\{([^}]*)\}", source)
    values = [int(v, 16) for v in re.findall(r"0x([0-9a-fA-F]{2})", match.group(1))]
    if len(values) != size:
        sys.exit(f"{name}: {len(values)} values, expected {size}")
    return values


def indices(size):
    return itertools.chain(range(size), itertools.cycle(list(range(1, size - 1)) + [0]))


def main():
    header, pairs = sys.argv[1], sys.argv[2:]
    if not pairs or len(pairs) % 2:
        sys.exit(__doc__)
    text = open(header, encoding="utf-8").read()
    a = table(text, "kScrambleTableA", 80)
    b = table(text, "kScrambleTableB", 12)
    for source, target in zip(pairs[::2], pairs[1::2]):
        data = open(source, "rb").read()
        out = bytes(byte ^ a[i] ^ b[j] for byte, i, j in zip(data, indices(80), indices(12)))
        open(target, "wb").write(out)


main()
