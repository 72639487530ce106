#!/usr/bin/env python3
"""Builds FSUIPCOffsets.xml, the offset chooser's catalogue, from the table of
documented FSUIPC offsets (fsuipc_offsets.tsv: offset, size_bytes, type,
generator_size, description; one header row).

Usage: make_offset_catalogue.py TABLE.tsv OUTPUT.xml
"""

import os
import re
import sys
import tempfile
import xml.etree.ElementTree as ET

SOURCE_NAME = "FSUIPC Offsets"
SOURCE_ORIGIN = "FSUIPC offsets documentation"
SOURCE_DATE = "2013"
SOURCE_VERSION = "1"

HEADER = ["offset", "size_bytes", "type", "generator_size", "description"]
SIGNED_TYPES = {"sbyte", "short", "int", "long", "float", "double"}
UNSIGNED_TYPES = {"byte", "ushort", "uint"}
OFFSET = re.compile(r"0x[0-9A-Fa-f]{1,8}")
MAX_FIELD = 1024


def fail(table, line, why):
    sys.exit(f"{table}:{line}: {why}")


def read_rows(table):
    with open(table, encoding="utf-8", newline="") as f:
        lines = f.read().split("\n")
    if lines and lines[-1] == "":
        lines.pop()
    if not lines or lines[0].rstrip("\r").split("\t") != HEADER:
        fail(table, 1, "unexpected header")
    rows = []
    for number, line in enumerate(lines[1:], start=2):
        fields = line.rstrip("\r").split("\t")
        if len(fields) != len(HEADER):
            fail(table, number, f"expected {len(HEADER)} fields, found {len(fields)}")
        offset, size, kind, _, description = (field.strip() for field in fields)
        if not OFFSET.fullmatch(offset):
            fail(table, number, f"bad offset {offset!r}")
        if not size.isdigit() or not 0 < int(size) <= 65536:
            fail(table, number, f"bad size {size!r}")
        if not kind or any(len(field) > MAX_FIELD for field in fields):
            fail(table, number, "empty type or field too long")
        rows.append((offset[:2] + offset[2:].upper(), int(size), kind, description))
    return rows


def signedness(kind):
    if kind in SIGNED_TYPES:
        return "Signed"
    if kind in UNSIGNED_TYPES:
        return "Unsigned"
    return "N/A"


def build(rows):
    root = ET.Element("veltranelimited")
    catalogue = ET.SubElement(root, "fsuipcoffsets")
    source = ET.SubElement(catalogue, "source", name=SOURCE_NAME, source=SOURCE_ORIGIN,
                           date=SOURCE_DATE, version=SOURCE_VERSION)
    variables = ET.SubElement(source, "variables")
    for offset, size, kind, description in rows:
        variable = ET.SubElement(variables, "variable")
        for name, text in (("offset", offset), ("fieldname", description), ("vartype", kind),
                           ("base", ""), ("expression", ""), ("readwrite", ""), ("category", ""),
                           ("varname", ""), ("sizebites", str(size * 8)), ("sizebytes", str(size)),
                           ("signed", signedness(kind)), ("usage", description)):
            ET.SubElement(variable, name).text = text
    ET.indent(root)
    return ET.ElementTree(root)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    table, output = sys.argv[1], sys.argv[2]
    tree = build(read_rows(table))
    folder = os.path.dirname(os.path.abspath(output))
    os.makedirs(folder, exist_ok=True)
    # Write beside the target and rename, so a failed run leaves no half file.
    handle, temporary = tempfile.mkstemp(dir=folder, suffix=".tmp")
    try:
        with os.fdopen(handle, "wb") as f:
            tree.write(f, encoding="UTF-8", xml_declaration=True)
            f.write(b"\n")
        os.replace(temporary, output)
    except BaseException:
        os.unlink(temporary)
        raise


if __name__ == "__main__":
    main()
