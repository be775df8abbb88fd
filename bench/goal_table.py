#!/usr/bin/env python3
"""The goal table from runs of the rewriting benchmark, as JSON
(--benchmark_out): the native build's and the shipped one's. With several
runs of a build (comma-separated), each case takes its fastest run, so that
a busy moment on the machine counts less.

    goal_table.py NATIVE.json[,NATIVE2.json...] SHIPPED.json[,SHIPPED2.json...]
"""
import json
import sys


def fastest(case):
    return case.get("fast_us", case.get("indexed_ms", 0))


def load(paths):
    context, cases = None, {}
    for path in paths.split(","):
        with open(path) as f:
            data = json.load(f)
        context = context or data["context"]
        for case in data["benchmarks"]:
            if case.get("run_type") == "aggregate" or "error_occurred" in case:
                continue
            best = cases.get(case["name"])
            if best is None or fastest(case) < fastest(best):
                cases[case["name"]] = case
    return context, cases


def micro(us):
    if us >= 1000:
        return f"{us / 1000:.3g} ms"
    return f"{us:.3g} µs"


def speedup_cell(case):
    return f"{case['speedup']:.0f}× ({micro(case['fast_us'])})"


def main(native_path, shipped_path):
    contexts, runs = zip(*(load(p) for p in (native_path, shipped_path)))

    def cases(name):
        return [r.get(name) for r in runs]

    rows = []  # (workload, native cell, shipped cell, shipped ÷ native, goal)

    def speed_row(label, name, goal):
        native, shipped = cases(name)
        if native and shipped:
            rows.append((label, speedup_cell(native), speedup_cell(shipped),
                         f"{shipped['fast_us'] / native['fast_us']:.2f}", goal))

    speed_row("built-in rules only, 1 KB", "Rewrite/builtin/text:1024", "≥ 10×")
    for shape in ("words", "stems"):
        prefix = f"/shape:{shape}/dictionary:"
        matching = cases(f"Rewrite{prefix}100000/text:1024")[0]
        note = f" ({matching['matching_rules']:.0f} rules match the first 1 KB text)" if matching else ""
        rows.append((f"**dictionary of {shape}**{note}", "", "", "", ""))
        speed_row("100,000 rules, 128 B", f"Rewrite{prefix}100000/text:128", "")
        big, small = (cases(f"Unmatched{prefix}{n}/text:1024") for n in (100000, 1000))
        if all(big) and all(small):
            cells = [f"{b['fast_us'] / s['fast_us']:.1f}× ({micro(b['fast_us'])} ÷ {micro(s['fast_us'])})"
                     for b, s in zip(big, small)]
            rows.append(("100,000 rules ÷ 1,000 rules, 1 KB that no rule matches", *cells,
                         f"{big[1]['fast_us'] / big[0]['fast_us']:.2f}", ""))
        speed_row("100,000 rules, 1 KB", f"Rewrite{prefix}100000/text:1024", "")
        speed_row("100,000 rules, 16 KB", f"Rewrite{prefix}100000/text:16384", "")
        loads = cases(f"DictionaryLoad{prefix}100000")
        if all(loads):
            cells = [f"{l['ratio']:.2f}× ({l['indexed_ms']:.1f} ms ÷ {l['split_ms']:.1f} ms)" for l in loads]
            rows.append(("loading 100,000 rules with the index ÷ reading and splitting the lines", *cells,
                         f"{loads[1]['indexed_ms'] / loads[0]['indexed_ms']:.2f}", ""))

    names = [f"{c.get('configuration', '?')} ({c.get('search_path', '?')})" for c in contexts]
    print(f"| workload | {names[0]} | {names[1]} | shipped ÷ native | goal |")
    print("|---|---:|---:|---:|---|")
    for row in rows:
        print("| " + " | ".join(row) + " |")
    print()
    print(f"{contexts[0].get('date', '')}, {contexts[0].get('num_cpus', '?')} × "
          f"{contexts[0].get('mhz_per_cpu', '?')} MHz, {contexts[0].get('host_name', '')}")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
