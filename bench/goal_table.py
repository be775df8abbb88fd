#!/usr/bin/env python3
"""The goal tables from runs of the rewriting benchmark, as JSON
(--benchmark_out), the native build's and the shipped one's, and from the
counts of bench/rewrite_count (scripts/bench.sh writes them). Clock figures
are the median of the runs, with their range when there are several.

    goal_table.py NATIVE.json[,NATIVE2.json...] SHIPPED.json[,SHIPPED2.json...] [COUNTS.txt]
"""
import json
import statistics
import sys

SHAPES = ("words", "stems", "dense")
LENGTHS = (128, 1024, 16384)


def load(paths):
    """The context of the first run, and each case's results, one per run."""
    context, cases = None, {}
    for path in paths.split(","):
        with open(path) as f:
            data = json.load(f)
        context = context or data["context"]
        for case in data["benchmarks"]:
            if case.get("run_type") == "aggregate" or "error_occurred" in case:
                continue
            cases.setdefault(case["name"], []).append(case)
    return context, cases


def spread(values, form):
    """The median, and the range of the runs when there are several."""
    median = form(statistics.median(values))
    if len(values) < 2:
        return median
    return f"{median} ({form(min(values))}–{form(max(values))})"


def micro(us):
    if us >= 1000:
        return f"{us / 1000:.3g} ms"
    return f"{us:.3g} µs"


def times(x):
    return f"{x:.0f}×" if x >= 100 else f"{x:.2g}×"


def ratio(x):
    return f"{x:.2f}"


def speedup_cell(runs):
    return f"{spread([r['speedup'] for r in runs], times)} [{micro(statistics.median(r['fast_us'] for r in runs))}]"


def median_of(runs, key):
    return statistics.median(r[key] for r in runs)


def clock_tables(contexts, runs):
    def cases(name):
        return [r.get(name) for r in runs]

    rows = []  # (workload, native cell, shipped cell, shipped ÷ native, goal)

    def speed_row(label, name, goal=""):
        native, shipped = cases(name)
        if native and shipped:
            rows.append((label, speedup_cell(native), speedup_cell(shipped),
                         ratio(median_of(shipped, "fast_us") / median_of(native, "fast_us")), goal))

    speed_row("built-in rules only, 1 KB", "Rewrite/builtin/text:1024", "≥ 10×")
    for shape in SHAPES:
        prefix = f"/shape:{shape}/dictionary:"
        matching = cases(f"Rewrite{prefix}100000/text:1024")[0]
        note = f" ({matching[0]['matching_rules']:.0f} rules fire on the first 1 KB text)" if matching else ""
        label = "dense dictionary" if shape == "dense" else f"dictionary of {shape}"
        rows.append((f"**{label}**{note}", "", "", "", ""))
        speed_row("100,000 rules, 128 B", f"Rewrite{prefix}100000/text:128")
        big, small = (cases(f"Unmatched{prefix}{n}/text:1024") for n in (100000, 1000))
        if all(big) and all(small):
            cells = [spread([b["fast_us"] / s["fast_us"] for b, s in zip(bs, ss)], lambda x: f"{x:.1f}×")
                     for bs, ss in zip(big, small)]
            rows.append(("100,000 rules ÷ 1,000 rules, 1 KB that no rule matches", *cells,
                         ratio(median_of(big[1], "fast_us") / median_of(big[0], "fast_us")), "≤ 2×"))
        speed_row("100,000 rules, 1 KB", f"Rewrite{prefix}100000/text:1024")
        speed_row("100,000 rules, 16 KB", f"Rewrite{prefix}100000/text:16384")
        loads = cases(f"DictionaryLoad{prefix}100000")
        if all(loads):
            cells = [f"{spread([l['ratio'] for l in ls], lambda x: f'{x:.2f}×')} "
                     f"[{median_of(ls, 'indexed_ms'):.1f} ms ÷ {median_of(ls, 'split_ms'):.1f} ms]" for ls in loads]
            rows.append(("loading 100,000 rules with the index ÷ reading and splitting the lines", *cells,
                         ratio(median_of(loads[1], "indexed_ms") / median_of(loads[0], "indexed_ms")), "≤ 1.5×"))

    names = [f"{c.get('configuration', '?')} ({c.get('search_path', '?')})" for c in contexts]
    print("Speedup: the reference's time ÷ the library's, median of the runs (range);"
          " the library's time per text in brackets.")
    print()
    print(f"| workload | {names[0]} | {names[1]} | shipped ÷ native | goal |")
    print("|---|---:|---:|---:|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()

    print("Time of a rewrite ÷ time of the same library with the list cut to the rules that fire"
          " on each text (goal ≤ 2×); the cut list's time in brackets.")
    print()
    print(f"| 100,000 rules | {' | '.join(f'{s} {n}' for s in SHAPES for n in names)} |")
    print("|---|" + "---:|" * (len(SHAPES) * len(names)))
    for length in LENGTHS:
        cells = []
        for shape in SHAPES:
            for build in cases(f"Rewrite/shape:{shape}/dictionary:100000/text:{length}"):
                cells.append(f"{spread([r['over_firing'] for r in build], lambda x: f'{x:.2f}×')} "
                             f"[{micro(median_of(build, 'firing_us'))}]" if build else "")
        print(f"| {length} B | " + " | ".join(cells) + " |")
    print()
    print(f"{contexts[0].get('date', '')}, {contexts[0].get('num_cpus', '?')} × "
          f"{contexts[0].get('mhz_per_cpu', '?')} MHz, {contexts[0].get('host_name', '')}")
    print()


def load_counts(path):
    """From the lines '<build> @...' of rewrite_count runs: instructions by
    (build, shape, length, side), the markers' own by build, allocations by
    (build, shape, length) and memory by (build, shape)."""
    instructions, markers, allocations, memory = {}, {}, {}, {}
    measuring = {}
    with open(path) as f:
        for line in f:
            words = line.split()
            if len(words) < 2:
                continue
            build, kind, rest = words[0], words[1], words[2:]
            if kind == "@measure":
                measuring[build] = tuple(rest)
            elif kind == "@instructions":
                what = measuring.pop(build)
                if what == ("markers",):
                    markers[build] = int(rest[0])
                else:
                    instructions[(build, what[0], int(what[1]), what[2])] = int(rest[0])
            elif kind == "@allocations":
                allocations[(build, rest[0], int(rest[1]))] = (int(rest[2]), int(rest[3]))
            elif kind == "@memory":
                memory[(build, rest[0])] = float(rest[1])
    return instructions, markers, allocations, memory


def count_table(path):
    instructions, markers, allocations, memory = load_counts(path)

    def library(build, shape, length):
        n = instructions.get((build, shape, length, "library"))
        return None if n is None else n - markers.get(build, 0)

    def reference(build, shape, length):
        n = instructions.get((build, shape, length, "reference"))
        return None if n is None else n - markers.get(build, 0)

    def ratio_cell(build, shape, length):
        lib, ref = library(build, shape, length), reference(build, shape, length)
        if lib is None or ref is None:
            return "—"
        return f"{ref / lib:,.0f}× ({ref:,} ÷ {lib:,})"

    print("Instructions of one text call (the module's, after the first), counted under qemu:"
          " the reference's ÷ the library's (goal at 1 KB, i386: ≥ 1,500×); the i386 build without"
          " SSE2 (portable loops): the library's alone. Allocations of the first call / of one after it"
          " (goal ≤ 1 after the first).")
    print()
    print("| 100,000 rules | i386 | x86-64 | i386 portable | allocations |")
    print("|---|---:|---:|---:|---:|")
    for shape in SHAPES:
        for length in LENGTHS:
            portable = library("i386-portable", shape, length)
            first, after = allocations.get(("i386", shape, length), (None, None))
            print(f"| {shape}, {length} B | {ratio_cell('i386', shape, length)} | "
                  f"{ratio_cell('x86-64', shape, length)} | "
                  f"{'—' if portable is None else f'{portable:,}'} | {first} / {after} |")
    print()
    print("| memory per rule, list and index | " + " | ".join(SHAPES) + " | goal |")
    print("|---|" + "---:|" * len(SHAPES) + "---|")
    for build, goal in (("x86-64", "≤ 56 B"), ("i386", "≤ 48 B")):
        cells = [f"{memory[(build, s)]:.1f} B" if (build, s) in memory else "—" for s in SHAPES]
        print(f"| {build} | " + " | ".join(cells) + f" | {goal} |")


def clock_against_instructions(runs, counts_path):
    """How much of the instructions' advantage the clock keeps, x86-64 at 1 KB (goal ≥ 0.8)."""
    instructions, markers, _, _ = load_counts(counts_path)
    cells = []
    for shape in SHAPES:
        name = f"Rewrite/shape:{shape}/dictionary:100000/text:1024"
        lib = instructions.get(("x86-64", shape, 1024, "library"))
        ref = instructions.get(("x86-64", shape, 1024, "reference"))
        if lib is None or ref is None or not runs[1].get(name):
            cells.append("—")
            continue
        counted = (ref - markers.get("x86-64", 0)) / (lib - markers.get("x86-64", 0))
        cells.append(f"{median_of(runs[1][name], 'speedup') / counted:.2f}")
    print()
    print("Clock ratio (shipped) ÷ instruction ratio (x86-64), 1 KB, goal ≥ 0.8: " +
          ", ".join(f"{s} {c}" for s, c in zip(SHAPES, cells)))


def main(native_path, shipped_path, counts_path=None):
    contexts, runs = zip(*(load(p) for p in (native_path, shipped_path)))
    clock_tables(contexts, runs)
    if counts_path:
        count_table(counts_path)
        clock_against_instructions(runs, counts_path)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    main(*sys.argv[1:])
