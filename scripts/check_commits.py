#!/usr/bin/env python3
"""Fails on a commit subject longer than 72 characters.

Older history stays as it is: only the commits after the last one that broke
the rule are read. Outside a git checkout, or where that commit is missing (a
shallow clone), there is nothing to read.
"""
import pathlib
import subprocess
import sys

BASE = ""
LIMIT = 72


def git(*args):
    root = pathlib.Path(__file__).resolve().parent.parent
    return subprocess.run(["git", "-C", str(root), *args], capture_output=True, text=True)


def main():
    if git("cat-file", "-e", BASE + "^{commit}").returncode != 0:
        return 0
    log = git("log", "--format=%h%x09%s", BASE + "..HEAD")
    if log.returncode != 0:
        print(log.stderr, file=sys.stderr)
        return 1
    long = [line for line in log.stdout.splitlines() if len(line.split("\t", 1)[1]) > LIMIT]
    for line in long:
        print("commit subject over %d characters: %s" % (LIMIT, line), file=sys.stderr)
    return 1 if long else 0


if __name__ == "__main__":
    sys.exit(main())
