#!/usr/bin/python3
"""Reads a table written by trademark-query with a packaged reader and prints it
as one JSON array of objects (header cell -> cell text) on standard output.

    read_table.py csv FILE          Python's csv module; the first object tells
                                    whether the file begins with a byte-order mark
    read_table.py xlsx FILE SHEET   openpyxl; the first object describes the sheet:
                                    {"sheets", "freeze_panes", "header_bold",
                                    "widths", "types"} (every value a string)
"""
import csv
import io
import json
import sys


def cell_text(value):
    if value is None:
        return ""
    if isinstance(value, float) and value.is_integer():
        return str(int(value))
    return str(value)


def read_csv(path):
    with open(path, newline="", encoding="utf-8") as f:
        data = f.read()
    bom = data.startswith("\ufeff")
    records = list(csv.reader(io.StringIO(data[1:] if bom else data, newline=""), strict=True))
    header, rows = records[0], records[1:]
    if any(len(row) != len(header) for row in rows):
        sys.exit("a record has another number of fields than the header")
    return [{"bom": "yes" if bom else "no"}] + [dict(zip(header, row)) for row in rows]


def read_xlsx(path, sheet_name):
    import openpyxl

    workbook = openpyxl.load_workbook(path)
    sheet = workbook[sheet_name]
    rows = list(sheet.iter_rows())
    header = [cell_text(c.value) for c in rows[0]]
    meta = {
        "sheets": ",".join(workbook.sheetnames),
        "freeze_panes": str(sheet.freeze_panes),
        "header_bold": "yes" if all(c.font.b for c in rows[0]) else "no",
        "widths": ",".join(
            str(round(sheet.column_dimensions[c.column_letter].width)) for c in rows[0]
        ),
        "types": ",".join(sorted({type(c.value).__name__ for row in rows[1:] for c in row})),
    }
    return [meta] + [dict(zip(header, (cell_text(c.value) for c in row))) for row in rows[1:]]


def main():
    kind, path = sys.argv[1], sys.argv[2]
    table = read_csv(path) if kind == "csv" else read_xlsx(path, sys.argv[3])
    json.dump(table, sys.stdout, ensure_ascii=False)


main()
