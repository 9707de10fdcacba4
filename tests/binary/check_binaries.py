#!/usr/bin/env python3
"""Checks on the built libraries: what they export and import, that none of
our objects runs code at load, and the instructions the interface promises.

  check_binaries.py --platform windows|host --binutils-prefix P --expected F tables
        --library NAME=PATH ... --objects LIST ...
  check_binaries.py ... instructions --library libnalvo_atomic=PATH
"""
import argparse
import re
import subprocess
import sys

SYNCH_MODULE = "api-ms-win-core-synch-l1-2-0.dll"
SYNCH_FUNCTIONS = {
    "AcquireSRWLockExclusive", "ReleaseSRWLockExclusive", "TryAcquireSRWLockExclusive",
    "InitializeConditionVariable", "SleepConditionVariableSRW",
    "WakeConditionVariable", "WakeAllConditionVariable",
}
ALLOWED_IMPORTS = {
    "libnalvo_atomic": {SYNCH_MODULE, "kernel32.dll", "msvcrt.dll"},
    "libnalvo_date_time": {"kernel32.dll", "msvcrt.dll"},
}
# Sections that make a loader or the C runtime run code, or that hold
# thread-local data: none of our objects may have one.
LOAD_TIME_SECTIONS = re.compile(
    r"^(\.ctors|\.dtors|\.init_array|\.fini_array|\.preinit_array|\.tls|\.tdata|\.tbss|\.CRT\$X[CILTP])")
SSE41_MNEMONICS = {
    "pcmpeqq", "ptest", "pblendvb", "pblendw", "blendps", "blendpd", "blendvps", "blendvpd",
    "pminsb", "pminsd", "pminuw", "pminud", "pmaxsb", "pmaxsd", "pmaxuw", "pmaxud",
    "pmulld", "pmuldq", "pinsrb", "pinsrd", "pinsrq", "pextrb", "pextrd", "pextrq",
    "extractps", "insertps", "roundps", "roundpd", "roundss", "roundsd", "dpps", "dppd",
    "mpsadbw", "phminposuw", "packusdw", "movntdqa",
    "pmovsxbw", "pmovsxbd", "pmovsxbq", "pmovsxwd", "pmovsxwq", "pmovsxdq",
    "pmovzxbw", "pmovzxbd", "pmovzxbq", "pmovzxwd", "pmovzxwq", "pmovzxdq",
}
NS = "_ZN5nalvo7atomics6detail"
THREAD_FENCE = NS + "9lock_pool12thread_fenceEv"
SIGNAL_FENCE = NS + "9lock_pool12signal_fenceEv"
# Parameter types mangle differently on the two platforms (size_t).
SSE41_KERNEL = NS + "20locate_address_sse41E"
SSE2_KERNEL = NS + "19locate_address_sse2E"

failures = []


def fail(message):
    failures.append(message)
    print("FAIL:", message)


def run(*command):
    return subprocess.run(command, check=True, capture_output=True, text=True).stdout


def demangle(prefix, names):
    if not names:
        return []
    out = subprocess.run([prefix + "c++filt"], input="\n".join(names) + "\n", check=True,
                         capture_output=True, text=True).stdout
    return out.splitlines()


def expected_exports(path):
    table = {}
    for line in open(path, encoding="utf-8"):
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        library, name = line.split(None, 1)
        table.setdefault(library, set()).add(name.strip())
    return table


def windows_exports(prefix, path):
    text = run(prefix + "objdump", "-p", path)
    table = text.split("[Ordinal/Name Pointer] Table", 1)
    if len(table) < 2:
        return []
    names = []
    for line in table[1].splitlines()[1:]:
        match = re.match(r"\s*\[\s*\d+\]\s+(\S+)", line)
        if not match:
            break
        names.append(match.group(1))
    return names


def windows_imports(prefix, path):
    imports = {}
    current = None
    for line in run(prefix + "objdump", "-p", path).splitlines():
        match = re.match(r"\s*DLL Name:\s*(\S+)", line)
        if match:
            current = imports.setdefault(match.group(1).lower(), set())
            continue
        match = re.match(r"\s*[0-9a-f]+\s+\d+\s+(\S+)$", line)
        if current is not None and match:
            current.add(match.group(1))
        elif not line.strip():
            current = None
    return imports


def host_exports(prefix, path):
    names = []
    for line in run(prefix + "nm", "-D", "--defined-only", path).splitlines():
        parts = line.split()
        if len(parts) == 3:
            names.append(parts[2])
    return names


def host_needed(prefix, path):
    return re.findall(r"\(NEEDED\)\s+Shared library: \[([^\]]+)\]", run(prefix + "readelf", "-d", path))


def check_tables(args):
    expected = expected_exports(args.expected)
    libraries = dict(item.split("=", 1) for item in args.library)
    for library, path in libraries.items():
        raw = (windows_exports if args.platform == "windows" else host_exports)(args.binutils_prefix, path)
        actual = set(demangle(args.binutils_prefix, raw))
        want = expected.get(library, set())
        for name in sorted(want - actual):
            fail(f"{library} does not export {name}")
        for name in sorted(actual - want):
            fail(f"{library} exports {name}, which is not an interface of ours")
        print(f"{library}: {len(actual)} exports checked")

        if args.platform == "windows":
            imports = windows_imports(args.binutils_prefix, path)
            for module in sorted(set(imports) - ALLOWED_IMPORTS[library]):
                fail(f"{library} imports from {module}")
            if library == "libnalvo_atomic":
                synch = imports.get(SYNCH_MODULE, set())
                for function in sorted(SYNCH_FUNCTIONS - synch):
                    fail(f"{library} does not import {function} from {SYNCH_MODULE}")
            print(f"{library}: imports from {', '.join(sorted(imports))}")
        else:
            others = [lib for lib in libraries if lib != library]
            for needed in host_needed(args.binutils_prefix, path):
                if any(needed.startswith(other) for other in others):
                    fail(f"{library} depends on {needed}")

    for listing in args.objects:
        for obj in filter(None, (line.strip() for line in open(listing, encoding="utf-8"))):
            for line in run(args.binutils_prefix + "objdump", "-h", obj).splitlines():
                parts = line.split()
                if len(parts) >= 2 and parts[0].isdigit() and LOAD_TIME_SECTIONS.match(parts[1]):
                    fail(f"{obj} has section {parts[1]}: code or data that runs or exists per thread at load")
    print("objects: no load-time or thread-local sections of ours")


def functions(prefix, path):
    """Maps each symbol to the instruction mnemonics of its body."""
    body = {}
    current = None
    for line in run(prefix + "objdump", "-d", "--no-show-raw-insn", path).splitlines():
        match = re.match(r"^[0-9a-f]+ <([^>]+)>:$", line)
        if match:
            current = body.setdefault(match.group(1), [])
            continue
        match = re.match(r"^\s*[0-9a-f]+:\s+(.*)$", line)
        if current is not None and match:
            current.append(match.group(1).strip())
    return body


def check_instructions(args):
    path = dict(item.split("=", 1) for item in args.library)["libnalvo_atomic"]
    body = functions(args.binutils_prefix, path)

    fence = body.get(THREAD_FENCE)
    if fence is None:
        fail("thread_fence not found in the disassembly")
    else:
        locked_not = [i for i in fence if re.match(r"lock\s+not[b]?\s+.*\(%rsp\)", i)
                      or re.match(r"lock\s+not[b]?\s+.*\(%rbp\)", i)]
        if not locked_not:
            fail(f"thread_fence has no locked not on its stack frame: {fence}")
        if any(re.match(r"[lsm]fence", i) for i in fence):
            fail(f"thread_fence uses a fence instruction: {fence}")
        print("thread_fence:", "; ".join(fence))

    signal = body.get(SIGNAL_FENCE)
    if signal is None or [i for i in signal if not i.startswith(("ret", "nop", "xchg   %ax,%ax", "data16", "cs nop"))][:1] != []:
        fail(f"signal_fence does more than return: {signal}")

    def mnemonics(prefix):
        return {i.split()[0] for symbol, code in body.items() if symbol.startswith(prefix) for i in code if i}

    for symbol, instructions in body.items():
        used = {i.split()[0] for i in instructions if i} & SSE41_MNEMONICS
        if used and not symbol.startswith(SSE41_KERNEL):
            fail(f"{symbol} uses SSE4.1 instructions {sorted(used)}")
    if "pcmpeqq" not in mnemonics(SSE41_KERNEL):
        fail("locate_address_sse41 has no pcmpeqq: the check would pass vacuously")
    if "pcmpeqd" not in mnemonics(SSE2_KERNEL):
        fail("locate_address_sse2 has no pcmpeqd")
    print(f"SSE4.1 instructions only in locate_address_sse41 ({len(body)} functions scanned)")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--platform", choices=["windows", "host"], required=True)
    parser.add_argument("--binutils-prefix", default="")
    parser.add_argument("--expected", required=True)
    parser.add_argument("check", choices=["tables", "instructions"])
    parser.add_argument("--library", action="append", default=[])
    parser.add_argument("--objects", action="append", default=[])
    args = parser.parse_args()
    (check_tables if args.check == "tables" else check_instructions)(args)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
