#!/usr/bin/env python3
"""The table rows of one benchmark program's JSON output (run-all.sh).

  benchtable.py PROGRAM JSON_FILE LOAD_BEFORE LOAD_AFTER EXIT_CODE

One row per benchmark: its figure (figure_<unit>), its yardstick
(yardstick_<unit>), the ratio and its quartiles over the pairs, the goal
(goal_ratio, goal_share, goal_ms, goal_us, goal_per_minute) and whether it
holds, and the load as the program started and ended. A benchmark that was
skipped shows its reason.
"""

import json
import sys

UNITS = ("ms", "us", "ns", "s", "mib", "per_minute", "cpu_s_per_min")
SHOWN = {"ms": "ms", "us": "µs", "ns": "ns", "s": "s", "mib": "MiB", "per_minute": "a minute",
         "cpu_s_per_min": "CPU s a minute"}


def number(value):
    if abs(value) >= 100:
        return f"{value:,.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    if abs(value) >= 1:
        return f"{value:.2f}"
    return f"{value:.3g}"


def row(program, bench, load):
    name = bench.get("run_name") or bench.get("name", "")
    # Google Benchmark's own suffixes say nothing of the figure.
    for suffix in ("/manual_time",):
        name = name.replace(suffix, "")
    name = "/".join(part for part in name.split("/") if not part.startswith("iterations:"))
    label = f"`{program}` `{name}`"
    if bench.get("error_occurred"):
        return f"| {label} | skipped: {bench.get('error_message', '')} | | | | no | {load} |"
    unit = next((u for u in UNITS if f"figure_{u}" in bench), None)
    figure = f"{number(bench[f'figure_{unit}'])} {SHOWN[unit]}" if unit else ""
    yardstick = ""
    if unit and f"yardstick_{unit}" in bench:
        yardstick = f"{number(bench[f'yardstick_{unit}'])} {SHOWN[unit]}"
    ratio = ""
    if "ratio" in bench:
        ratio = number(bench["ratio"])
        if "ratio_q1" in bench and "ratio_q3" in bench:
            ratio += f" ({number(bench['ratio_q1'])}–{number(bench['ratio_q3'])})"
    goal, holds = "none", ""
    if "goal_ratio" in bench and "ratio" in bench:
        goal = f"ratio ≤ {number(bench['goal_ratio'])}"
        holds = "yes" if bench["ratio"] <= bench["goal_ratio"] else "no"
    elif "goal_share" in bench and "ratio" in bench:
        goal = f"share ≥ {number(bench['goal_share'])}"
        holds = "yes" if bench["ratio"] >= bench["goal_share"] else "no"
    else:
        for key, figure_key, shown in (("goal_ms", "figure_ms", "ms"), ("goal_us", "figure_us", "µs"),
                                       ("goal_per_minute", "figure_per_minute", "a minute")):
            if key in bench and figure_key in bench:
                goal = f"≤ {number(bench[key])} {shown}"
                holds = "yes" if bench[figure_key] <= bench[key] else "no"
                break
    if not unit:
        # A figure without a yardstick's units: the benchmark's own time.
        figure = f"{number(bench.get('real_time', 0))} {bench.get('time_unit', '')}"
    return f"| {label} | {figure} | {yardstick} | {ratio} | {goal} | {holds} | {load} |"


def main(argv):
    program, path, before, after, code = argv[1:6]
    load = f"{before} → {after}"
    try:
        with open(path, encoding="utf-8") as f:
            benchmarks = json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        benchmarks = []
    if not benchmarks:
        print(f"| `{program}` | did not run (exit {code}) | | | | no | {load} |")
        return 0
    for bench in benchmarks:
        if bench.get("run_type", "iteration") == "iteration":
            print(row(program, bench, load))
    if code != "0":
        print(f"| `{program}` | ended with {code} | | | | | {load} |")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
