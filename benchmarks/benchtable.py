#!/usr/bin/env python3
"""The table rows of one benchmark program's JSON output (run-all.sh).

  benchtable.py PROGRAM JSON_FILE LOAD_BEFORE LOAD_AFTER EXIT_CODE
  benchtable.py --counters PROGRAM JSON_FILE

One row per benchmark: its figure (figure_<unit>), its yardstick
(yardstick_<unit>), the ratio and its quartiles over the pairs, the goal
(goal_ratio, goal_share, goal_ms, goal_us, goal_per_minute) and whether it
holds, and the load as the program started and ended. A benchmark that was
skipped shows its reason.

With --counters: one row per counter that docs/benchmarks.md and the README
quote beside the table (QUOTED), for the benchmarks of the program that
report it.
"""

import json
import sys

UNITS = ("ms", "us", "ns", "s", "mib", "per_minute", "cpu_s_per_min")
SHOWN = {"ms": "ms", "us": "µs", "ns": "ns", "s": "s", "mib": "MiB", "per_minute": "a minute",
         "cpu_s_per_min": "CPU s a minute"}


# The counters the documents quote beside the table, by benchmark name.
QUOTED = {
    "BM_StartupToLoginWindow": ("with_libraries_ms", "gl_window_ms", "libraries", "bare_window_libraries"),
    "Memory/LoginWindow": ("bare_window_mib", "gl_window_mib", "ratio_bare_window"),
    "Memory/AfterLogin/10000": ("directory_heap_mib", "helpers_pss_mib"),
    "Idle/LoggedIn/10000": ("per_client_min", "per_client_max"),
    "BM_Login_Warm_Chat/10000": ("chat_raw_ms", "chat_roster_items", "chat_raw_awaited", "chat_raw_presences",
                                 "ratio_parse_only", "server_cpu_login_s", "server_cpu_after_s",
                                 "colleagues_online"),
    "BM_FirstLogin_Chat/10000": ("chat_ready_ms", "server_busy_s", "server_cpu_s"),
    "BM_FirstLogin_Chat_ServerIdle/10000": ("chat_ready_ms", "server_busy_s", "server_cpu_s"),
    "BM_FirstLogin_Chat_ServerIdle_FileStore/10000": ("chat_ready_ms", "server_busy_s", "server_cpu_s",
                                                      "server_wait_cap_s"),
    "BM_IncomingRing": ("ring_180_ms",),
    "FindContactByPhoneNumber/AsWritten": ("plain_index_keys",),
}


def number(value):
    if abs(value) >= 100:
        return f"{value:,.0f}"
    if abs(value) >= 10:
        return f"{value:.1f}"
    if abs(value) >= 1:
        return f"{value:.2f}"
    return f"{value:.3g}"


def short_name(bench):
    name = bench.get("run_name") or bench.get("name", "")
    # Google Benchmark's own suffixes say nothing of the figure.
    for suffix in ("/manual_time",):
        name = name.replace(suffix, "")
    return "/".join(part for part in name.split("/")
                    if not part.startswith("iterations:") and not part.startswith("min_time:"))


def counter_rows(program, benchmarks):
    for bench in benchmarks:
        if bench.get("run_type", "iteration") != "iteration" or bench.get("error_occurred"):
            continue
        name = short_name(bench)
        for key in QUOTED.get(name, ()):
            if key in bench:
                value = bench[key]
                # A count reads as a whole number.
                shown = f"{value:,.0f}" if float(value).is_integer() else number(value)
                print(f"| `{program}` `{name}` | `{key}` | {shown} |")


def row(program, bench, load):
    name = short_name(bench)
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


def load_benchmarks(path):
    try:
        with open(path, encoding="utf-8") as f:
            return json.load(f).get("benchmarks", [])
    except (OSError, ValueError):
        return []


def main(argv):
    if len(argv) == 4 and argv[1] == "--counters":
        counter_rows(argv[2], load_benchmarks(argv[3]))
        return 0
    program, path, before, after, code = argv[1:6]
    load = f"{before} → {after}"
    benchmarks = load_benchmarks(path)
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
