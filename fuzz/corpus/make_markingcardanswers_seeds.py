#!/usr/bin/python3
"""Writes the seeds of the markingcardanswers fuzz target. The first byte is
the number of user-interface reads, each one byte that picks it (0 is a link
check) before the calls it makes; then every library call takes four bytes
for each whole-number parameter (words high byte first) and one byte that
picks its result: 0 succeeds (a count of 0), 4 is a count of 1 and also the
card-loss code 1, 6 is the card-loss code 0x220003, 11 is a failure (7).
usage: make_markingcardanswers_seeds.py (writes into markingcardanswers/)"""
import os

here = os.path.join(os.path.dirname(os.path.abspath(__file__)), 'markingcardanswers')
OK, ONE, LOST, FAIL = 0, 4, 6, 11


def word(v):
    return [(v >> 24) & 255, (v >> 16) & 255, (v >> 8) & 255, v & 255]


def call(ints=(), result=OK):
    out = []
    for v in ints:
        out += word(v)
    return out + [result]


def get_status(b, position, result=OK):
    return call((b, position), result)


# Start: init_dll, no card counted, one found and assigned, acquired,
# selected, the pointer sent to rest, then a good status read (present, idle).
START = (call() + call(result=OK) + call(result=ONE) + call((0, 0)) + call(result=ONE) + call((0,)) +
         call((0,)) + call() + get_status(3, 0))
PRESENT_IDLE = 3
PRESENT_RUNNING = 2


def job(length, polls):
    """A worker job of `length` commands: execute_list, then the polls."""
    out = [length] + call((1,))
    for a, a_result, b, position, b_result in polls:
        out += call((a,), a_result)
        if a_result not in (ONE, LOST):
            out += get_status(b, position, b_result)
    return out


def write(name, data):
    with open(os.path.join(here, name), 'wb') as f:
        f.write(bytes(data))


os.makedirs(here, exist_ok=True)
# A card that answers well: two link checks, then a job that runs and ends
# (laser control off and the busy and ready outputs after it).
write('job_runs_and_ends.bin',
      [2] + START + [0] + get_status(PRESENT_IDLE, 0) + [0] + get_status(PRESENT_IDLE, 0) +
      job(20, [(0x100, OK, PRESENT_RUNNING, 10, OK), (0, FAIL, PRESENT_RUNNING, 15, OK),
               (0, OK, PRESENT_IDLE, 20, OK)]) + call() + call((1, 1)) + call((2, 2)))
# The card lost at the first status read of the job.
write('lost_mid_job.bin', [0] + START + job(20, [(0, LOST, 0, 0, OK)]))
# A status word without the card-present bit during the job.
write('card_gone_mid_job.bin', [0] + START + job(20, [(0x100, OK, 0, 3, OK)]))
# A position far past the list and a base far above it.
write('position_out_of_range.bin',
      [0] + START + job(5, [(0x100, OK, (200 << 24) | PRESENT_RUNNING, 0x7fffffff, OK),
                            (0, OK, PRESENT_IDLE, -1 & 0xffffffff, OK)]))
# Every answer good with words of 0: no card is ever counted.
write('all_good.bin', [31] + [0] * 200)
# Counts of many cards and garbled words everywhere.
write('garbled.bin', [31] + [15, 15, 14, 13, 12, 11, 255, 254, 0x80, 0x7f] * 30)
