#!/usr/bin/env python3
# Writes python_rows.csv with Python's csv module (excel dialect: CR LF line
# ends, minimal quoting) and python_rows.json with the rows Python itself
# reads back from it. Run from this folder: python3 make_python_csv.py
# (A field made of double quotes only is left out: the merge reader takes a
# field written as two double quotes for one double quote, by design.)
import csv
import json

rows = [
    ["name", "qty", "note"],
    ["bolt, M4", "5", 'say "hi"'],
    [" spaced ", "", "two\nlines"],
    ["Grüße €", "7", ""],
    ['"quoted" word', ",", "end,"],
]
with open("python_rows.csv", "w", newline="", encoding="utf-8") as f:
    csv.writer(f).writerows(rows)
with open("python_rows.csv", newline="", encoding="utf-8") as f:
    back = list(csv.reader(f))
assert back == rows
with open("python_rows.json", "w", encoding="utf-8") as f:
    json.dump(back, f, ensure_ascii=False)
