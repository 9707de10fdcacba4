#!/usr/bin/env python3
"""Turns scripts/bench.sh's console output into the README's Markdown tables.

    scripts/bench.sh 2>&1 | tee bench.log; python3 bench/tables.py bench.log

For every section (a "== ..." line) it prints one table: the address search
as slots per nanosecond (median over the repetitions) per kernel and slot
count, everything else as median and p90 time per benchmark.
"""
import re
import sys

ROW = re.compile(r"^(?P<name>\S+?)(?:/real_time)?_(?P<stat>median|p90)\s+(?P<real>[\d.]+) (?P<unit>\S+)\s+(?P<cpu>[\d.]+) \S+\s+\d+(?P<rest>.*)$")
UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def rate(rest, counter):
    m = re.search(counter + r"=([\d.]+)([munkMGT]?)", rest)
    if not m:
        return None
    scale = {"": 1, "m": 1e-3, "u": 1e-6, "n": 1e-9, "k": 1e3, "M": 1e6, "G": 1e9, "T": 1e12}
    return float(m.group(1)) * scale[m.group(2)]


def main(path):
    sections = []
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        if line.startswith("== "):
            sections.append((line[3:], {}))
            continue
        clock = re.match(r"^core_clock\S*\s.*GHz=([\d.]+)", line)
        if clock and sections:
            sections[-1][1]["core clock"] = float(clock.group(1))
            continue
        m = ROW.match(line)
        if not m or not sections:
            continue
        name = m.group("name").replace("/real_time", "")
        sections[-1][1].setdefault(name, {})[m.group("stat")] = m
    for title, rows in sections:
        print(f"#### {title}\n")
        clock = rows.pop("core clock", None)
        if clock:
            print(f"core clock: {clock:.2f} GHz\n")
        if any("items_per_second" in r["median"].group("rest") for r in rows.values() if "median" in r):
            kernels, counts = [], []
            for name in rows:
                kernel, _, count = name.partition("/")
                if kernel not in kernels:
                    kernels.append(kernel)
                if count and int(count) not in counts:
                    counts.append(int(count))
            print("| kernel | " + " | ".join(str(c) for c in counts) + f" | slots/cycle at {counts[-2]} |")
            print("|---" * (len(counts) + 2) + "|")
            for kernel in kernels:
                cells = []
                for c in counts:
                    r = rows.get(f"{kernel}/{c}")
                    v = rate(r["median"].group("rest"), "items_per_second") if r else None
                    cells.append(f"{v / 1e9:.2f}" if v else "")
                r = rows.get(f"{kernel}/{counts[-2]}")
                per_cycle = rate(r["median"].group("rest"), "slots_per_cycle") if r else None
                cells.append(f"{per_cycle:.2f}" if per_cycle else "")
                print(f"| `{kernel}` | " + " | ".join(cells) + " |")
        else:
            print("| benchmark | median | p90 |")
            print("|---|---|---|")
            for name, r in rows.items():
                cells = []
                for stat in ("median", "p90"):
                    m = r.get(stat)
                    cells.append(f"{m.group('real')} {m.group('unit')}" if m else "")
                print(f"| `{name}` | " + " | ".join(cells) + " |")
        print()


if __name__ == "__main__":
    main(sys.argv[1])
