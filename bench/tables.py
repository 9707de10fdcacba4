#!/usr/bin/env python3
"""Turns scripts/bench.sh's results into docs/benchmarks.md's tables and plots.

    scripts/bench.sh 2>&1 | tee bench.log; python3 bench/tables.py bench.log
    python3 bench/tables.py --plot docs/plots build/bench-results

The first form reads the console output, whose sections are the
"== PLATFORM: PROGRAM ..." lines, and prints, in docs/benchmarks.md's order
and shape:
- the address search, one table per platform: slots per nanosecond (median
  over the repetitions) per kernel and slot count, with the ratios the goals
  are judged by;
- the lock pool, host and Wine side by side: median and p90;
- the front end with the CPU time of a one-second wait, host and Wine side
  by side: medians, compared pairs in one cell ("std / nalvo").
A benchmark that no table names is listed after its table under its own
name, so a new benchmark shows up before it has a row of its own.

The second form reads the JSON that scripts/bench.sh also writes
(RESULTS/host/*.json, RESULTS/windows/*.json) and draws PNG plots into OUT
with matplotlib (Debian's python3-matplotlib): the 32-byte increments'
scaling with threads, the ping-pong round trips, and the timed against the
untimed ping-pong.
"""
import re
import sys

# Names may hold spaces ("load<std::atomic<long long>>").
ROW = re.compile(r"^(?P<name>\S.*?)(?:/real_time)?_(?P<stat>median|p90)\s+(?P<real>[\d.]+) (?P<unit>\S+)\s+(?P<cpu>[\d.]+) \S+\s+\d+(?P<rest>.*)$")
WAIT_CPU = re.compile(r"^(?P<name>.+?)\s+(?P<us>[\d.]+) us of CPU in a 1 s (?:wait|sleep)$")
UNIT = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}
SCALE = {"": 1, "m": 1e-3, "u": 1e-6, "n": 1e-9, "k": 1e3, "M": 1e6, "G": 1e9, "T": 1e12}


def rate(rest, counter):
    m = re.search(counter + r"=([\d.]+)([munkMGT]?)", rest)
    return float(m.group(1)) * SCALE[m.group(2)] if m else None


class Row:
    """One benchmark's aggregates: the printed time per statistic, the counters."""

    def __init__(self):
        self.stats = {}

    def text(self, stat="median"):
        m = self.stats.get(stat)
        return f"{m.group('real')} {m.group('unit')}" if m else None

    def ns(self, stat="median"):
        m = self.stats.get(stat)
        return float(m.group("real")) * UNIT[m.group("unit")] if m else None

    def counter(self, name, stat="median"):
        m = self.stats.get(stat)
        return rate(m.group("rest"), name) if m else None


def parse(path):
    """[(platform, program title, {benchmark name: Row}, {wait line: us}, core clock)]"""
    sections = []
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.rstrip("\n")
        if line.startswith("== "):
            platform, _, title = line[3:].partition(": ")
            title = re.sub(r"; on CPU \d+$", "", title)
            sections.append({"platform": platform, "title": title, "rows": {}, "waits": {}, "clock": None})
            continue
        if not sections:
            continue
        section = sections[-1]
        clock = re.match(r"^core_clock\S*\s.*GHz=([\d.]+)", line)
        if clock:
            section["clock"] = float(clock.group(1))
            continue
        m = ROW.match(line)
        if m:
            name = m.group("name").replace("/real_time", "")
            section["rows"].setdefault(name, Row()).stats[m.group("stat")] = m
            continue
        m = WAIT_CPU.match(line)
        if m:
            section["waits"][m.group("name")] = float(m.group("us"))
    return sections


def program(sections, prefix):
    """The sections of one program, host first: [(platform, section)]."""
    found = [s for s in sections if s["title"].startswith(prefix)]
    return sorted(found, key=lambda s: s["platform"] != "host")


def short_platform(platform):
    return "Wine" if "Wine" in platform else platform


def ratio(a, b):
    return f"{a / b:.2f}x" if a and b else "?"


def leftovers(section, named):
    rest = [n for n in section["rows"] if n not in named]
    if rest:
        print(f"\nNot in the table ({section['platform']}):\n")
        print("| benchmark | median | p90 |")
        print("|---|---|---|")
        for n in rest:
            r = section["rows"][n]
            print(f"| `{n}` | {r.text() or ''} | {r.text('p90') or ''} |")


# ---- address search ------------------------------------------------------------

def search_table(section):
    rows, clock = section["rows"], section["clock"]
    kernels, counts = [], []
    for name in rows:
        kernel, _, count = name.partition("/")
        if count.isdigit():
            if kernel not in kernels:
                kernels.append(kernel)
            if int(count) not in counts:
                counts.append(int(count))
    print(f"#### {section['platform']}: {section['title']}\n")
    if clock:
        print(f"core clock: {clock:.2f} GHz\n")
    if not counts:
        print("(no search rows)\n")
        return
    wide = counts[-2] if len(counts) > 1 else counts[-1]
    print("| kernel | " + " | ".join(str(c) for c in counts) + f" | slots/cycle at {wide} |")
    print("|---" * (len(counts) + 2) + "|")

    def slots_per_ns(kernel, count):
        r = rows.get(f"{kernel}/{count}")
        v = r.counter("items_per_second") if r else None
        return v / 1e9 if v else None

    for kernel in kernels:
        cells = [f"{v:.2f}" if (v := slots_per_ns(kernel, c)) else "" for c in counts]
        r = rows.get(f"{kernel}/{wide}")
        per_cycle = r.counter("slots_per_cycle") if r else None
        cells.append(f"{per_cycle:.2f}" if per_cycle else "")
        print(f"| `{kernel}` | " + " | ".join(cells) + " |")
    print()
    smallest = counts[0]
    library = [k for k in ("scalar", "sse2", "sse41") if f"{k}/{smallest}" in rows]
    if library and f"std_find/{smallest}" in rows:
        times = [rows[f"{k}/{smallest}"].ns() for k in library]
        print(f"- At {smallest} slots the library's kernels take {min(times):.1f}-{max(times):.1f} ns against "
              f"{rows[f'std_find/{smallest}'].ns():.1f} ns for `std_find` (worst {ratio(max(times), rows[f'std_find/{smallest}'].ns())})"
              + (f"; `std_find_inline` {rows[f'std_find_inline/{smallest}'].ns():.1f} ns." if f"std_find_inline/{smallest}" in rows else "."))
    big = [c for c in (256, 1024, 4096) if c in counts]
    for vector in ("sse41", "sse2"):
        if not big or f"{vector}/{big[0]}" not in rows:
            continue
        against_scalar = " / ".join(ratio(slots_per_ns(vector, c), slots_per_ns("scalar", c)) for c in big)
        against_plain = " / ".join(ratio(slots_per_ns(vector, c), slots_per_ns("plain_loop", c)) for c in big)
        print(f"- `{vector}` at {' / '.join(map(str, big))} slots: {against_scalar} the unrolled scalar kernel, "
              f"{against_plain} the one-slot loop.")
    print()


# ---- lock pool -----------------------------------------------------------------

LOCK_POOL = [
    ("platform lock + unlock (`raw_lock_unlock`)", "raw_lock_unlock"),
    ("`AcquireSRWLockExclusive` + `ReleaseSRWLockExclusive`, direct", "srw_lock_unlock"),
    ("`std::mutex` lock + unlock", "std_mutex_lock_unlock"),
    ("`short_lock` + `unlock`", "pool_lock_unlock"),
    ("`notify_one`, bucket without a list (+ lock/unlock)", "pool_notify_one_no_list"),
    ("`notify_one`, list empty (+ lock/unlock)", "pool_notify_one_empty_list"),
    ("`notify_one`, address registered, nobody asleep", "pool_notify_one_no_waiters"),
    ("`allocate_wait_state` + `free_wait_state`, warm bucket", "pool_allocate_free_warm"),
    ("ping-pong through `wait` / `notify_one`", "pool_ping_pong"),
    ("platform condition-variable ping-pong", "raw_condition_ping_pong"),
]


def lock_pool_table(found):
    print("#### lock pool: median and p90 over the repetitions\n")
    head = " | ".join(f"{short_platform(p)} median | {short_platform(p)} p90" for p, _ in found)
    print(f"| benchmark | {head} |")
    print("|---" * (1 + 2 * len(found)) + "|")
    for label, name in LOCK_POOL:
        cells = []
        for _, s in found:
            r = s["rows"].get(name)
            cells += [r.text() or "-", r.text("p90") or "-"] if r else ["-", "-"]
        print(f"| {label} | " + " | ".join(cells) + " |")
    print()
    for platform, s in found:
        rows = s["rows"]

        def ns(name, stat="median"):
            return rows[name].ns(stat) if name in rows else None

        print(f"- {platform}: `short_lock` + `unlock` {ratio(ns('pool_lock_unlock'), ns('raw_lock_unlock'))} "
              f"the raw lock; `notify_one` without a list {ratio(ns('pool_notify_one_no_list'), ns('raw_lock_unlock'))} "
              f"and with an empty list {ratio(ns('pool_notify_one_empty_list'), ns('raw_lock_unlock'))} lock+unlock; "
              f"the pool's ping-pong {ratio(ns('pool_ping_pong'), ns('raw_condition_ping_pong'))} the platform "
              f"condition variable's at the median, {ratio(ns('pool_ping_pong', 'p90'), ns('raw_condition_ping_pong', 'p90'))} at p90.")
    for _, s in found:
        leftovers(s, {name for _, name in LOCK_POOL})
    print()


# ---- front end -----------------------------------------------------------------

def pair(kind, *names):
    return (kind, names)


FRONT_END = [
    ("`load`, `std::atomic<int>` / `nalvo::atomic<int>`", pair("time", "load<std::atomic<int>>", "load<nalvo::atomic<int>>")),
    ("`store`, int", pair("time", "store<std::atomic<int>>", "store<nalvo::atomic<int>>")),
    ("`exchange`, int", pair("time", "exchange<std::atomic<int>>", "exchange<nalvo::atomic<int>>")),
    ("`fetch_add`, int", pair("time", "fetch_add<std::atomic<int>>", "fetch_add<nalvo::atomic<int>>")),
    ("`compare_exchange_strong`, int", pair("time", "compare_exchange<std::atomic<int>>", "compare_exchange<nalvo::atomic<int>>")),
    ("`load`, long long", pair("time", "load<std::atomic<long long>>", "load<nalvo::atomic<long long>>")),
    ("`store`, long long", pair("time", "store<std::atomic<long long>>", "store<nalvo::atomic<long long>>")),
    ("`fetch_add`, long long", pair("time", "fetch_add<std::atomic<long long>>", "fetch_add<nalvo::atomic<long long>>")),
    ("`compare_exchange_strong`, long long", pair("time", "compare_exchange<std::atomic<long long>>", "compare_exchange<nalvo::atomic<long long>>")),
    ("`atomic_ref` made for each load, `uint64_t`: `std` / `nalvo`",
     pair("time", "ref_load<std::atomic_ref<std::uint64_t>, std::uint64_t>",
          "ref_load<nalvo::atomic_ref<std::uint64_t>, std::uint64_t>")),
    ("the same, 8 bytes aligned to 1 (nalvo checks the alignment)",
     pair("time", "ref_load<std::atomic_ref<bytes8>, bytes8>", "ref_load<nalvo::atomic_ref<bytes8>, bytes8>")),
    ("32-byte load: bare bucket lock + copy + unlock / `nalvo::atomic<big>`", pair("time", "big_bare_load", "big_nalvo_load")),
    ("32-byte store, the same", pair("time", "big_bare_store", "big_nalvo_store")),
    ("32-byte compare-exchange, the same", pair("time", "big_bare_compare_exchange", "big_nalvo_compare_exchange")),
    ("32-byte compare-exchange increments, 1 thread: `std::atomic<big>` / `nalvo`",
     pair("rate", "big_increments<std::atomic<big>>/1", "big_increments<nalvo::atomic<big>>/1")),
    ("the same, 2 threads on one object", pair("rate", "big_increments<std::atomic<big>>/2", "big_increments<nalvo::atomic<big>>/2")),
    ("the same, 4 threads on one object", pair("rate", "big_increments<std::atomic<big>>/4", "big_increments<nalvo::atomic<big>>/4")),
    ("the same, 8 threads on one object", pair("rate", "big_increments<std::atomic<big>>/8", "big_increments<nalvo::atomic<big>>/8")),
    ("ping-pong round trip, `nalvo::atomic<int>`", pair("time", "ping_pong<nalvo_int_channel>")),
    ("ping-pong, `nalvo::atomic<int>`, answers after two spins (each wait sleeps)",
     pair("time", "ping_pong<nalvo_sleeping_int_channel>")),
    ("ping-pong, `std::atomic<int>::wait`", pair("time", "ping_pong<std_channel<int>>")),
    ("ping-pong, the system's condition variable by hand", pair("time", "ping_pong<raw_condition_channel>")),
    ("ping-pong, `WaitOnAddress` by hand", pair("time", "ping_pong<wait_on_address_channel>")),
    ("ping-pong, `nalvo::atomic<pair>` (16 bytes, lock-free; the pool's wait lists)",
     pair("time", "ping_pong<nalvo_pair_channel>")),
    ("ping-pong, `nalvo::atomic<big>` (the pool's wait lists)", pair("time", "ping_pong<nalvo_big_channel>")),
    ("ping-pong, `std::atomic<big>::wait`", pair("time", "ping_pong<std_channel<big>>")),
    ("timed ping-pong: `nalvo::atomic<int>`, `wait` / `wait_for(1 h)`",
     pair("time", "ping_pong<nalvo_int_channel>", "ping_pong<nalvo_timed_channel<int>>")),
    ("timed ping-pong: `nalvo::atomic<big>`, `wait` / `wait_for(1 h)`",
     pair("time", "ping_pong<nalvo_big_channel>", "ping_pong<nalvo_timed_channel<big>>")),
    ("`notify_one`, nobody waiting: `nalvo::atomic<int>` (host: the pool; Windows: `WakeByAddressSingle`)",
     pair("time", "notify_one_nobody_waiting<int>")),
    ("`notify_one`, nobody waiting: 16-byte / 32-byte", pair("time", "notify_one_nobody_waiting<pair>", "notify_one_nobody_waiting<big>")),
    ("bare bucket lock + unlock / bare `WakeByAddressSingle`", pair("time", "bucket_lock_unlock", "native_wake_single")),
]


def front_end_cell(section, kind, names):
    rows = section["rows"]
    if kind == "rate":
        values = [rows[n].counter("items_per_second") if n in rows else None for n in names]
        return " / ".join(f"{v / 1e6:.3g}" if v else "-" for v in values) + " M/s"
    texts = [rows[n].text() if n in rows else None for n in names]
    if all(t is None for t in texts):
        return "-"
    units = {t.split()[1] for t in texts if t}
    if len(units) == 1:
        cell = " / ".join(t.split()[0] if t else "-" for t in texts) + " " + units.pop()
    else:
        cell = " / ".join(t or "-" for t in texts)
    stalls = [rows[n].counter("stalls") for n in names if n in rows]
    if any(stalls):
        # The counter is per repetition; the aggregate shown is its median.
        cell += f" (stalls rescued, median a repetition: {max(s or 0 for s in stalls):g})"
    return cell


def wait_cpu_cell(section):
    if section is None or not section["waits"]:
        return "-"
    def pick(prefix):
        return next((us for name, us in section["waits"].items() if name.startswith(prefix)), None)
    values = [pick("baseline"), pick("atomic<int>"), pick("atomic<32-byte")]
    return " / ".join(f"{v:.0f}" if v is not None else "-" for v in values) + " us"


def front_end_table(found, waits):
    print("#### front end: median over the repetitions\n")
    print("| benchmark | " + " | ".join(short_platform(p) for p, _ in found) + " |")
    print("|---" * (1 + len(found)) + "|")
    for label, (kind, names) in FRONT_END:
        print(f"| {label} | " + " | ".join(front_end_cell(s, kind, names) for _, s in found) + " |")
    by_platform = dict(waits)
    print("| CPU time of a 1 s wait: `sleep_for` baseline / int / 32-byte | "
          + " | ".join(wait_cpu_cell(by_platform.get(p)) for p, _ in found) + " |")
    print()
    for platform, s in found:
        rows = s["rows"]

        def ns(name):
            return rows[name].ns() if name in rows else None

        def per_second(name):
            return rows[name].counter("items_per_second") if name in rows else None

        lock_free = []
        for label, (kind, names) in FRONT_END[:9]:
            lock_free.append(ns(names[1]) / ns(names[0]) if ns(names[0]) and ns(names[1]) else None)
        known = [r for r in lock_free if r]
        pool = [ns(b) and ns(a) and ns(b) / ns(a) for a, b in
                (("big_bare_load", "big_nalvo_load"), ("big_bare_store", "big_nalvo_store"),
                 ("big_bare_compare_exchange", "big_nalvo_compare_exchange"))]
        native = "ping_pong<wait_on_address_channel>" if "ping_pong<wait_on_address_channel>" in rows else "ping_pong<raw_condition_channel>"
        native_label = "`WaitOnAddress`" if native.startswith("ping_pong<wait_on") else "condition-variable"
        spread = f"{min(known):.2f}x-{max(known):.2f}x" if known else "?"  # none in a filtered run
        print(f"- {platform}: lock-free operations {spread} `std::atomic` on the same type; "
              f"32 bytes through the pool {' / '.join(f'{p:.2f}x' if p else '?' for p in pool)} the bare bucket lock "
              f"(load / store / compare-exchange); 32-byte increments {ratio(per_second('big_increments<nalvo::atomic<big>>/1'), per_second('big_increments<std::atomic<big>>/1'))} "
              f"libatomic's rate at 1 thread, {ratio(per_second('big_increments<nalvo::atomic<big>>/8'), per_second('big_increments<std::atomic<big>>/8'))} at 8; "
              f"int ping-pong {ratio(ns('ping_pong<nalvo_int_channel>'), ns(native))} the hand-written {native_label} one "
              f"and {ratio(ns('ping_pong<nalvo_int_channel>'), ns('ping_pong<std_channel<int>>'))} `std::atomic<int>::wait`; "
              f"32-byte ping-pong {ratio(ns('ping_pong<nalvo_big_channel>'), ns('ping_pong<raw_condition_channel>'))} the condition variable by hand; "
              f"`notify_one` with nobody waiting {ratio(ns('notify_one_nobody_waiting<int>'), ns('native_wake_single') or ns('bucket_lock_unlock'))} "
              f"the bare {'`WakeByAddressSingle`' if ns('native_wake_single') else 'bucket lock'}, the 32-byte one "
              f"{ratio(ns('notify_one_nobody_waiting<big>'), ns('bucket_lock_unlock'))} the bare bucket lock.")
    for _, s in found:
        leftovers(s, {n for _, (_, names) in FRONT_END for n in names})
    print()


def main(path):
    sections = parse(path)
    for s in program(sections, "address search"):
        search_table(s)
    found = [(s["platform"], s) for s in program(sections, "lock pool")]
    if found:
        lock_pool_table(found)
    found = [(s["platform"], s) for s in program(sections, "front end")]
    waits = [(s["platform"], s) for s in program(sections, "CPU time burned")]
    if found:
        front_end_table(found, waits)
    known = ("address search", "lock pool", "front end", "CPU time burned")
    for s in sections:
        if not s["title"].startswith(known) and s["rows"]:
            print(f"#### {s['platform']}: {s['title']}\n")
            leftovers(s, set())
            print()


# ---- plots from the JSON results ----------------------------------------------

PLATFORMS = (("host", "host (Linux)"), ("windows", "Windows x64 under Wine"))
NALVO_COLOUR, STD_COLOUR, OTHER_COLOUR = "#1f77b4", "#d62728", "#7f7f7f"


def load_results(folder):
    """{platform: {run name: {aggregate: benchmark entry}}}, with the runs' context."""
    import glob
    import json
    import os
    results, contexts = {}, {}
    for platform, _ in PLATFORMS:
        runs = {}
        for path in sorted(glob.glob(os.path.join(folder, platform, "*.json"))):
            with open(path, encoding="utf-8") as f:
                text = f.read()
            if not text.strip():
                continue  # a program whose every benchmark the filter left out
            data = json.loads(text)
            contexts.setdefault(platform, data.get("context", {}))
            for b in data.get("benchmarks", []):
                if b.get("run_type") == "aggregate":
                    name = b["run_name"].replace("/real_time", "")
                    runs.setdefault(name, {})[b["aggregate_name"]] = b
        if runs:
            results[platform] = runs
    return results, contexts


def seconds(entry):
    return entry["real_time"] * UNIT[entry["time_unit"]] * 1e-9


def subtitle(contexts, platform):
    c = contexts.get(platform, {})
    load = c.get("load_avg")
    when = c.get("date", "")[:16].replace("T", " ")
    return f"{when}, load average {load[0]:.1f} at the start" if load else when


def plot_scaling(results, contexts, out):
    import matplotlib.pyplot as plt
    found = [(p, title) for p, title in PLATFORMS if p in results]
    fig, axes = plt.subplots(1, len(found), figsize=(5.2 * len(found), 4.2), squeeze=False)
    for ax, (platform, title) in zip(axes[0], found):
        runs = results[platform]
        for label, family, colour in (("nalvo::atomic<big> (the DLL's lock pool)", "big_increments<nalvo::atomic<big>>", NALVO_COLOUR),
                                      ("std::atomic<big> (the toolchain's libatomic)", "big_increments<std::atomic<big>>", STD_COLOUR)):
            points = sorted((int(name.rsplit("/", 1)[1]), stats) for name, stats in runs.items()
                            if name.startswith(family + "/") and "median" in stats)
            if not points:
                continue
            threads = [t for t, _ in points]
            median = [s["median"]["items_per_second"] / 1e6 for _, s in points]
            spread = [s["stddev"]["items_per_second"] / 1e6 if "stddev" in s else 0 for _, s in points]
            ax.errorbar(threads, median, yerr=spread, marker="o", capsize=3, color=colour, label=label)
            threads_seen = threads
        ax.set_xscale("log", base=2)
        ax.set_xticks(threads_seen, [str(t) for t in threads_seen])
        ax.set_ylim(bottom=0)
        ax.set_xlabel("threads on one object")
        ax.set_ylabel("increments per second (millions)")
        ax.set_title(f"{title}\n{subtitle(contexts, platform)}", fontsize=10)
        ax.grid(True, alpha=0.3)
        ax.legend(fontsize=8)
    fig.suptitle("32-byte compare-exchange increments on one object\n"
                 "(median over the repetitions; bars: one standard deviation)", fontsize=10)
    fig.tight_layout()
    fig.savefig(out, dpi=110)
    plt.close(fig)


PING_PONG = [
    ("nalvo::atomic<int>", "ping_pong<nalvo_int_channel>", NALVO_COLOUR),
    ("nalvo::atomic<pair> (16 bytes)", "ping_pong<nalvo_pair_channel>", NALVO_COLOUR),
    ("nalvo::atomic<big> (32 bytes)", "ping_pong<nalvo_big_channel>", NALVO_COLOUR),
    ("std::atomic<int>::wait", "ping_pong<std_channel<int>>", STD_COLOUR),
    ("std::atomic<big>::wait", "ping_pong<std_channel<big>>", STD_COLOUR),
    ("WaitOnAddress by hand", "ping_pong<wait_on_address_channel>", OTHER_COLOUR),
    ("condition variable by hand", "ping_pong<raw_condition_channel>", OTHER_COLOUR),
    ("lock pool wait / notify_one, direct", "pool_ping_pong", NALVO_COLOUR),
]

TIMED = [
    ("int: wait", "ping_pong<nalvo_int_channel>"),
    ("int: wait_for(1 h)", "ping_pong<nalvo_timed_channel<int>>"),
    ("32-byte: wait", "ping_pong<nalvo_big_channel>"),
    ("32-byte: wait_for(1 h)", "ping_pong<nalvo_timed_channel<big>>"),
]


def latency_panels(results, contexts, rows, out, heading):
    """Horizontal bars of round-trip times (median, p90 as a tick), one panel
    per platform, on a log scale: the mechanisms differ by a thousand times."""
    import matplotlib.pyplot as plt
    found = [(p, title) for p, title in PLATFORMS if p in results]
    fig, axes = plt.subplots(1, len(found), figsize=(5.6 * len(found), 0.45 * len(rows) + 1.8), squeeze=False)
    for ax, (platform, title) in zip(axes[0], found):
        runs = results[platform]
        shown = [(label, runs[name], colour) for label, name, colour in rows if "median" in runs.get(name, {})]
        y = list(range(len(shown)))[::-1]
        medians = [seconds(s["median"]) * 1e6 for _, s, _ in shown]
        ax.barh(y, medians, color=[c for _, _, c in shown], alpha=0.85)
        p90 = [seconds(s["p90"]) * 1e6 if "p90" in s else m for (_, s, _), m in zip(shown, medians)]
        ax.plot(p90, y, "|", color="black", markersize=12, label="p90")
        for yi, m, top in zip(y, medians, p90):
            ax.text(max(m, top) * 1.15, yi, f"{m:.3g} us", va="center", fontsize=8)
        ax.set_yticks(y, [label for label, _, _ in shown], fontsize=8)
        ax.set_xscale("log")
        ax.set_xlim(right=max(p90 + medians) * 6)
        ax.set_xlabel("round trip (microseconds, log scale)")
        ax.set_title(f"{title}\n{subtitle(contexts, platform)}", fontsize=10)
        ax.grid(True, axis="x", alpha=0.3)
        ax.legend(fontsize=8, loc="lower right")
    fig.suptitle(heading, fontsize=10)
    fig.tight_layout()
    fig.savefig(out, dpi=110)
    plt.close(fig)


def plots(out_dir, results_dir):
    import os
    import matplotlib
    matplotlib.use("Agg")
    results, contexts = load_results(results_dir)
    if not results:
        sys.exit(f"no JSON results in {results_dir}/host or {results_dir}/windows: run scripts/bench.sh first")
    os.makedirs(out_dir, exist_ok=True)
    drawn = []
    for name, draw in (
            ("scaling.png", lambda path: plot_scaling(results, contexts, path)),
            ("ping_pong.png", lambda path: latency_panels(
                results, contexts, PING_PONG, path,
                "Ping-pong round trip between two pinned threads (bar: median; tick: p90)\n"
                "nalvo blue, the toolchain's std::atomic red, the system's primitives by hand grey")),
            ("timed_wait.png", lambda path: latency_panels(
                results, contexts, [(label, n, NALVO_COLOUR if "wait_for" not in label else "#ff7f0e")
                                    for label, n in TIMED], path,
                "Timed against untimed waits (bar: median; tick: p90): the same ping-pong\n"
                "through wait and through wait_for with a deadline that never comes"))):
        draw(os.path.join(out_dir, name))
        drawn.append(name)
    print(f"drew {', '.join(drawn)} into {out_dir} from {results_dir}")


if __name__ == "__main__":
    if len(sys.argv) == 4 and sys.argv[1] == "--plot":
        plots(sys.argv[2], sys.argv[3])
    elif len(sys.argv) == 2:
        main(sys.argv[1])
    else:
        sys.exit(__doc__)
