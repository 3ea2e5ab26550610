#!/usr/bin/env python3
"""Compiles the string tables (one UTF-8 file per language) into a C++ source.

Each language becomes string-table blocks of 16 entries: block id // 16 + 1
holds the ids with that quotient, each entry a 16-bit length followed by that
many UTF-16 units, 0 for an absent string. The build fails when a language
lacks an id that English has, holds one English lacks, or when string_ids.h
and the English table disagree.

    compile_strings.py --ids string_ids.h --out tables.cpp en.txt da.txt ...
"""
import argparse
import re
import sys

ENGLISH = 0x0409
ESCAPES = {"r": "\r", "n": "\n", "t": "\t", "\\": "\\"}


class TableError(Exception):
    pass


def unescape(text, where):
    out = []
    i = 0
    while i < len(text):
        c = text[i]
        if c == "\\":
            if i + 1 >= len(text) or text[i + 1] not in ESCAPES:
                raise TableError(f"{where}: unknown escape in {text!r}")
            out.append(ESCAPES[text[i + 1]])
            i += 2
        else:
            out.append(c)
            i += 1
    return "".join(out)


def read_table(path):
    """Returns (language id, {id: text})."""
    lang = None
    strings = {}
    with open(path, encoding="utf-8") as f:
        for number, line in enumerate(f, 1):
            where = f"{path}:{number}"
            line = line.rstrip("\n")
            if line.endswith("\r"):
                raise TableError(f"{where}: CR at the line end (write line ends as \\r\\n escapes)")
            if not line or line.startswith("#"):
                continue
            if line.startswith("@language "):
                lang = int(line.split()[1], 0)
                continue
            ident, sep, text = line.partition("\t")
            if not sep or not ident.isdigit():
                raise TableError(f"{where}: expected an id, a TAB and the text")
            ident = int(ident)
            if ident > 0xFFFF:
                raise TableError(f"{where}: id {ident} is out of range")
            if ident in strings:
                raise TableError(f"{where}: id {ident} stands twice")
            text = unescape(text, where)
            if not text:
                raise TableError(f"{where}: id {ident} is empty (an empty string is an absent one)")
            strings[ident] = text
    if lang is None:
        raise TableError(f"{path}: no @language line")
    return lang, strings


def read_id_names(path):
    names = {}
    with open(path, encoding="utf-8") as f:
        for name, value in re.findall(r"\b(IDS_\w+)\s*=\s*(\d+)", f.read()):
            names[name] = int(value)
    return names


def utf16_units(text):
    data = text.encode("utf-16-le")
    return [int.from_bytes(data[i:i + 2], "little") for i in range(0, len(data), 2)]


def blocks_of(strings):
    blocks = {}
    for ident, text in strings.items():
        blocks.setdefault(ident // 16 + 1, {})[ident % 16] = text
    result = {}
    for number, entries in blocks.items():
        units = []
        for slot in range(16):
            text = entries.get(slot)
            if text is None:
                units.append(0)
                continue
            encoded = utf16_units(text)
            if len(encoded) > 0xFFFF:
                raise TableError(f"string {(number - 1) * 16 + slot} is too long")
            units.append(len(encoded))
            units.extend(encoded)
        result[number] = units
    return result


def check(tables, id_names):
    if ENGLISH not in tables:
        raise TableError("no English table (@language 0x0409)")
    english = set(tables[ENGLISH][1])
    problems = []
    for lang, (path, strings) in sorted(tables.items()):
        for ident in sorted(english - set(strings)):
            problems.append(f"{path}: lacks id {ident} that English has")
        for ident in sorted(set(strings) - english):
            problems.append(f"{path}: holds id {ident} that English lacks")
    named = set(id_names.values())
    for ident in sorted(english - named):
        problems.append(f"string_ids.h: no name for id {ident}")
    for name, ident in sorted(id_names.items()):
        if ident not in english:
            problems.append(f"string_ids.h: {name} = {ident} is not in the English table")
    if len(named) != len(id_names):
        problems.append("string_ids.h: two names share an id")
    if problems:
        raise TableError("\n".join(problems))


def emit(tables, out):
    lines = [
        "// Generated from updater/strings/*.txt by compile_strings.py; do not edit.",
        '#include "updater/strings/program_strings.h"',
        "",
        "#include <iterator>",
        "",
        "namespace {",
        "",
    ]
    rows = []
    for lang in sorted(tables):
        for number, units in sorted(blocks_of(tables[lang][1]).items()):
            name = f"k{lang:04X}_{number}"
            rows.append(f"    {{0x{lang:04X}, {number}, {name}, {len(units)}}},")
            lines.append(f"constexpr char16_t {name}[] = {{")
            for i in range(0, len(units), 12):
                lines.append("    " + ", ".join(f"0x{u:04X}" for u in units[i:i + 12]) + ",")
            lines.append("};")
    lines += [
        "",
        "// Sorted by language, then block number.",
        "constexpr platform::StringBlock kBlocks[] = {",
        *rows,
        "};",
        "",
        "}  // namespace",
        "",
        "const platform::ResourceModule& ProgramStringTable() {",
        "  static constexpr platform::ResourceModule kModule{kBlocks, std::size(kBlocks)};",
        "  return kModule;",
        "}",
        "",
    ]
    with open(out, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--ids", required=True, help="string_ids.h")
    parser.add_argument("--out", help="the C++ source to write; without it only check")
    parser.add_argument("tables", nargs="+")
    args = parser.parse_args()
    try:
        tables = {}
        for path in args.tables:
            lang, strings = read_table(path)
            if lang in tables:
                raise TableError(f"{path}: language 0x{lang:04X} is also {tables[lang][0]}")
            tables[lang] = (path, strings)
        check(tables, read_id_names(args.ids))
        if args.out:
            emit(tables, args.out)
    except (TableError, OSError, ValueError) as e:
        print(f"compile_strings: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
