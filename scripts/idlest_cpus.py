#!/usr/bin/env python3
"""idlest_cpus.py N: the N allowed CPUs that were idlest over the last half
second, comma-separated (CPU 0, which takes most interrupts, only if there is
no other choice). On a shared machine a fixed choice can land on a CPU that
another job keeps busy."""
import os
import sys
import time


def idle_and_total():
    times = {}
    for line in open("/proc/stat"):
        fields = line.split()
        if fields[0].startswith("cpu") and fields[0] != "cpu":
            ticks = [int(x) for x in fields[1:]]
            times[int(fields[0][3:])] = (ticks[3] + ticks[4], sum(ticks))
    return times


def main():
    count = int(sys.argv[1])
    allowed = sorted(os.sched_getaffinity(0))
    before = idle_and_total()
    time.sleep(0.5)
    after = idle_and_total()

    def idle_share(cpu):
        total = after[cpu][1] - before[cpu][1]
        return (after[cpu][0] - before[cpu][0]) / total if total else 1.0

    candidates = [c for c in allowed if c != 0] if len(allowed) > count else allowed
    print(",".join(str(c) for c in sorted(candidates, key=idle_share, reverse=True)[:count]))


if __name__ == "__main__":
    main()
