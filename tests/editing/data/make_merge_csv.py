#!/usr/bin/env python3
# Writes the variable text panel's fixtures with Python's csv module (excel
# dialect): merge_rows.csv, ten rows of three fields, and merge_ragged.csv,
# whose second line has a field fewer than the first. Run from this folder:
# python3 make_merge_csv.py
import csv

rows = [["part %d" % i, str(i * 5), "note, %d" % i] for i in range(10)]
with open("merge_rows.csv", "w", newline="", encoding="utf-8") as f:
    csv.writer(f).writerows(rows)
with open("merge_rows.csv", newline="", encoding="utf-8") as f:
    assert list(csv.reader(f)) == rows
with open("merge_ragged.csv", "w", newline="", encoding="utf-8") as f:
    csv.writer(f).writerows([["a", "b", "c"], ["d", "e"], ["f", "g", "h"]])
