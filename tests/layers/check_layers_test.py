#!/usr/bin/env python3
"""The layering check against small trees, each with one include of its own:
the ones that go upward (or around the records header) must fail it."""
import importlib.util
import os
import sys
import tempfile

spec = importlib.util.spec_from_file_location("check_layers", sys.argv[1])
check_layers = importlib.util.module_from_spec(spec)
spec.loader.exec_module(check_layers)

# (file, the line it holds, whether the check must pass)
CASES = [
    ("platform/a.cpp", '#include "platform/clock.h"', True),
    ("platform/a.cpp", '#include "updater/engine/ports.h"', False),
    ("platform/a.cpp", '#include "platform/gui/message_box.h"', False),
    ("platform/gui/a.cpp", '#include "platform/clock.h"', True),
    ("common/a.cpp", '#include "kxc_string.h"', True),
    ("common/a.cpp", '#include "Snmp/kxs_pdu.h"', False),
    ("common/a.cpp", '#include "../updater/engine/ports.h"', False),
    ("Snmp/a.cpp", '#include <plugin/teka_api.h>', False),
    ("Snmp/a.cpp", '#include <net-snmp/net-snmp-config.h>', True),
    ("plugin/a.cpp", '#include "Snmp/kxs_pdu.h"', True),
    ("updater/engine/a.cpp", '#include "plugin/teka_api.h"', True),
    ("updater/engine/a.cpp", '#include "plugin/other.h"', False),
    ("updater/engine/a.cpp", '#include "Snmp/kxs_pdu.h"', False),
    ("updater/engine/a.cpp", '#include "kxc_string.h"', False),
    ("updater/engine/a.cpp", '#include "updater/ui/page.h"', False),
    ("updater/engine/a.cpp", '#include "updater/strings/string_ids.h"', True),
    ("updater/ui/a.cpp", '#include "updater/engine/ports.h"', True),
    ("updater/ui/a.cpp", '#include "platform/gui/message_box.h"', True),
    ("updater/strings/a.h", '#include "updater/engine/ports.h"', False),
    ("updater/main.cpp", '#include "updater/ui/page.h"', False),
    ("updater/engine/a.cpp", '#include "local.h"', True),
    ("updater/engine/a.cpp", '#include "missing.h"', False),
    ("extras/a.cpp", '#include "platform/clock.h"', False),
    ("tests/anything/a.cpp", '#include "updater/ui/page.h"', True),
]

# Headers the includes above may name.
TREE = ["platform/clock.h", "platform/gui/message_box.h", "Main/Include/Common/kxc_string.h",
        "Snmp/kxs_pdu.h", "plugin/teka_api.h", "plugin/other.h", "updater/engine/ports.h",
        "updater/engine/local.h", "updater/strings/string_ids.h", "updater/ui/page.h"]

failures = 0
for path, line, passes in CASES:
    with tempfile.TemporaryDirectory() as root:
        for header in TREE + [path]:
            os.makedirs(os.path.join(root, os.path.dirname(header)), exist_ok=True)
            with open(os.path.join(root, header), "w") as f:
                f.write(line + "\n" if header == path else "#pragma once\n")
        problems = check_layers.check(root)
        named = all(p.startswith(f"{path}:1: ") or "no place" in p for p in problems)
        if (not problems) != passes or not named:
            failures += 1
            print(f"FAIL {path}: {line}: want {'no problem' if passes else 'one'}, got {problems}")
print(f"{len(CASES) - failures} of {len(CASES)} cases as expected")
sys.exit(1 if failures else 0)
