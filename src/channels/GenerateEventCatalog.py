#!/usr/bin/env python3
"""Turns data/simconnect_events.tsv into the rows of the event catalogue.

Usage: GenerateEventCatalog.py INPUT.tsv OUTPUT.cpp

The table has one header row and the columns category, name, description, one
simulator event a row, category by category in the published order. Each
category starts at a fixed client event identifier and numbers its rows in
steps of one; 388 to 392 are never handed out. Because the first identifier of
every category is fixed, a category that is short of rows leaves identifiers at
its end unused instead of moving every later category.
"""

import json
import re
import sys

# Category, first identifier, in catalogue order.
CATEGORIES = [
    ("Aircraft Engine", 137),
    ("Aircraft Flight Controls", 375),
    ("Aircraft Autopilot", 420),
    ("Aircraft Fuel System", 509),
    ("Aircraft Avionics", 544),
    ("Aircraft Instruments", 692),
    ("Aircraft Lights", 724),
    ("Aircraft Failures", 749),
    ("Aircraft Miscellaneous Systems", 761),
    ("Helicopter", 804),
    ("Aircraft Slew System", 812),
    ("View System", 846),
    ("Miscellaneous", 903),
    ("ATC", 966),
    ("Multiplayer", 977),
]
LAST_ID = 981
RESERVED_IDS = range(388, 393)

# A few documented rows carry a label such as "Not supported" instead of an event name.
NAME = re.compile(r"^(?=.{1,64}$)[A-Za-z0-9_]+( [A-Za-z0-9_]+)*$")
MAX_DESCRIPTION = 512


def fail(line_number, text):
    sys.exit(f"simconnect_events.tsv:{line_number}: {text}")


def read_rows(path):
    rows = {name: [] for name, _ in CATEGORIES}
    order = [name for name, _ in CATEGORIES]
    current = 0
    with open(path, encoding="ascii", newline="") as table:
        lines = table.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines or lines[0] != "category\tname\tdescription":
        fail(1, "the header must be 'category<TAB>name<TAB>description'")
    for number, line in enumerate(lines[1:], start=2):
        fields = line.split("\t")
        if len(fields) != 3:
            fail(number, f"expected 3 tab-separated fields, found {len(fields)}")
        category, name, description = fields
        if category not in rows:
            fail(number, f"unknown category '{category}'")
        index = order.index(category)
        if index < current:
            fail(number, f"category '{category}' appears again after '{order[current]}'")
        current = index
        if not NAME.match(name):
            fail(number, f"bad event name '{name}'")
        if not description or len(description) > MAX_DESCRIPTION or any(ord(c) < 32 for c in description):
            fail(number, f"bad description for '{name}'")
        rows[category].append((name, description))
    return rows


def number_rows(rows):
    numbered = []
    for index, (category, first_id) in enumerate(CATEGORIES):
        limit = CATEGORIES[index + 1][1] if index + 1 < len(CATEGORIES) else LAST_ID + 1
        next_id = first_id
        entries = []
        for name, description in rows[category]:
            while next_id in RESERVED_IDS:
                next_id += 1
            if next_id >= limit:
                sys.exit(f"category '{category}' has more rows than identifiers {first_id} to {limit - 1}")
            entries.append((next_id, name, description))
            next_id += 1
        if not entries:
            sys.exit(f"category '{category}' has no rows")
        numbered.append((category, entries))
    return numbered


def c_string(text):
    return json.dumps(text)  # ASCII only, so JSON's escapes are C++'s


def write_source(path, numbered):
    out = [
        "// Generated from data/simconnect_events.tsv by GenerateEventCatalog.py: do not edit.",
        "",
        '#include "channels/EventCatalogData.h"',
        "",
        "namespace channels {",
        "",
        "namespace {",
        "",
    ]
    for index, (_, entries) in enumerate(numbered):
        out.append(f"constexpr EventCatalogRow kCategory{index}[] = {{")
        for event_id, name, description in entries:
            out.append(f"    {{{event_id}, {c_string(name)}, {c_string(description)}}},")
        out.append("};")
        out.append("")
    out.append("}  // namespace")
    out.append("")
    out.append(f"const std::array<EventCatalogCategory, {len(numbered)}> kEventCatalogCategories = {{{{")
    for index, (category, _) in enumerate(numbered):
        out.append(f"    {{{c_string(category)}, kCategory{index}}},")
    out.append("}};")
    out.append("")
    out.append("}  // namespace channels")
    text = "\n".join(out) + "\n"
    try:
        with open(path, encoding="ascii") as existing:
            if existing.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="ascii") as target:
        target.write(text)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    write_source(sys.argv[2], number_rows(read_rows(sys.argv[1])))


if __name__ == "__main__":
    main()
