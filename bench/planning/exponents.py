#!/usr/bin/env python3
"""Prints each whole-plan case's times by size and the fitted growth exponent.

Reads the JSON that the planning benchmark writes:
  build-bench/bench/planning/bench_planning --benchmark_filter='Case|BuildPaths' --benchmark_format=json > plan.json
  python3 bench/planning/exponents.py plan.json [more.json ...] [--cpu] [--stages]

The exponent is the least-squares slope of log(time) over log(shapes); the
step exponents are those between neighbouring sizes. Run with
--benchmark_repetitions=3 (or more) and each size counts with the median of
its runs, which keeps one disturbed run on a loaded machine out of the fit. --cpu uses CPU time
instead of wall time (steadier on a loaded machine); --stages adds the
per-stage times the builder reports and what one indexed search for the next
path of a score run costs (items looked at, items scored, tree nodes taken).
"""
import collections
import json
import math
import sys

SEARCH = ["itemsPerSearch", "scoredPerSearch", "nodesPerSearch"]
NOT_STAGES = {"entries", "peakMB", "faults"} | set(SEARCH)


def median_run(runs, time_key):
    """The run whose time is the median (the lower middle one of an even count)."""
    ordered = sorted(runs, key=lambda b: b[time_key])
    return ordered[(len(ordered) - 1) // 2]


def main():
    args = [a for a in sys.argv[1:] if not a.startswith("--")]
    time_key = "cpu_time" if "--cpu" in sys.argv else "real_time"
    # Several files (say, runs alternated with another binary) count as one
    # run of more repetitions.
    benchmarks = []
    for name in args:
        with open(name) as f:
            benchmarks += json.load(f)["benchmarks"]
    cases = collections.OrderedDict()
    for b in benchmarks:
        if b.get("run_type") != "iteration":
            continue
        parts = [p for p in b["name"].split("/") if not p.startswith("iterations:")]
        if len(parts) < 2 or not parts[-1].isdigit():
            continue
        cases.setdefault("/".join(parts[:-1]), {}).setdefault(int(parts[-1]), []).append(b)
    for case, runs_by_size in cases.items():
        by_size = {n: median_run(runs, time_key) for n, runs in runs_by_size.items()}
        sizes = sorted(by_size)
        times = [by_size[n][time_key] for n in sizes]
        steps = [math.log(times[i + 1] / times[i]) / math.log(sizes[i + 1] / sizes[i])
                 for i in range(len(sizes) - 1)]
        fit = float("nan")
        if len(sizes) > 1:
            xs = [math.log(n) for n in sizes]
            ys = [math.log(t) for t in times]
            mx, my = sum(xs) / len(xs), sum(ys) / len(ys)
            fit = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
        print("%-36s %s ms   exponent %.2f   steps %s" % (
            case, " / ".join("%.0f" % t for t in times), fit, " ".join("%.2f" % s for s in steps)))
        print("%-36s %s   (median of %s)" % ("  shapes", " / ".join(str(n) for n in sizes),
                                            "/".join(str(len(runs_by_size[n])) for n in sizes)))
        if "--stages" in sys.argv:
            keys = [k for k in by_size[sizes[-1]] if isinstance(by_size[sizes[-1]][k], (int, float))
                    and k not in NOT_STAGES and k not in ("real_time", "cpu_time", "iterations", "repetitions",
                                                         "repetition_index", "threads", "family_index",
                                                         "per_family_instance_index")]
            for k in keys + ["faults", "peakMB"]:
                if k in by_size[sizes[-1]]:
                    print("    %-30s %s" % (k, " / ".join("%.0f" % by_size[n].get(k, 0) for n in sizes)))
            for k in SEARCH:
                if k in by_size[sizes[-1]]:
                    print("    %-30s %s" % (k, " / ".join("%.1f" % by_size[n].get(k, 0) for n in sizes)))


if __name__ == "__main__":
    main()
