#!/usr/bin/python3
"""Writes the seeds of the markingcardanswers fuzz target: each byte picks a
result code (0 to 3 succeed, 4 to 9 are card-loss codes, 10 is init_dll's
second good answer, 11 and up fail or are counts) and status words take four
bytes, high byte first. usage: make_markingcardanswers_seeds.py (writes into markingcardanswers/)"""
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'markingcardanswers')


def write(name, data):
    with open(os.path.join(here, name), 'wb') as f:
        f.write(bytes(data))


# Every answer good, status words 0: a card that is idle but shows no card.
write('all_good.bin', [0] * 200)
# A card present and idle (status word B with bits 0 and 1), then a job
# whose list of 20 runs (read_status bit 8) and ends.
present = [0, 0, 0, 0, 3]
running = [0, 0, 0, 1, 0]
write('job_runs_and_ends.bin', [0] * 12 + present * 8 + [1] + [20] + (running + present) * 3 + [0] * 40)
# The card lost at the first status read of the job.
write('lost_mid_job.bin', [0] * 12 + present * 4 + [2] + [20] + [6] * 10)
# Counts of many cards and garbled words everywhere.
write('garbled.bin', [15, 15, 14, 13, 12, 11, 255, 254, 0x80, 0x7f] * 30)
