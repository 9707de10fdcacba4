#!/usr/bin/env python3
"""Checks on the built libraries: what they export and import, that none of
our objects runs code at load, what the linked images run at load and keep
in .data, and the instructions the interface promises.

  check_binaries.py --platform windows|host --binutils-prefix P --expected F tables
        --library NAME=PATH ... --objects LIST ...
  check_binaries.py ... image --library NAME=PATH ...
  check_binaries.py ... instructions --library libnalvo_atomic=PATH
"""
import argparse
import os
import re
import struct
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


# What the toolchain's start-up code runs in every DLL, and why it may:
# none of it is ours, and none can be left out without start-up code of our
# own (see the README's notes on the binaries).
TOOLCHAIN_AT_LOAD = {
    "windows": {
        "DllMainCRTStartup": "entry point: the C runtime's DLL start-up, which runs the lists below",
        "pre_c_init": "C initialiser: makes the DLL's own at-exit table (_initialize_onexit_table)",
        "__dyn_tls_init": "TLS callback of the C runtime's thread support, at thread start",
        "__dyn_tls_dtor": "TLS callback of the C runtime's thread support, at thread end",
        "__mingw_TLScallback": "TLS callback of the C runtime's thread support",
        # The same two static functions, as lld's map file places them.
        "dllcrt2.o:(.text)+0x0": "pre_c_init, linked by lld",
        "lib64_libmingw32_a-tlssup.o:(.text)+0x0": "__dyn_tls_dtor, linked by lld",
    },
    "host": {
        "_init": "DT_INIT: the C runtime's init stub",
        "frame_dummy": "init array: crtbegin's registration of transactional-memory clones",
    },
}
# Our objects define these names; a load-time entry in ours would show here.
OUR_PREFIX = "_ZN5nalvo"


class PeImage:
    """Just enough of a PE32+ file: sections, virtual-address reads, TLS."""

    def __init__(self, path, prefix):
        self.data = open(path, "rb").read()
        pe = struct.unpack_from("<I", self.data, 0x3C)[0]
        count = struct.unpack_from("<H", self.data, pe + 6)[0]
        optional_size = struct.unpack_from("<H", self.data, pe + 20)[0]
        optional = pe + 24
        self.entry_rva = struct.unpack_from("<I", self.data, optional + 16)[0]
        self.base = struct.unpack_from("<Q", self.data, optional + 24)[0]
        self.tls_rva, self.tls_size = struct.unpack_from("<II", self.data, optional + 112 + 9 * 8)
        self.sections = []
        names = [line.split()[1] for line in run(prefix + "objdump", "-h", path).splitlines()
                 if line.split() and line.split()[0].isdigit()]
        for i in range(count):
            vsize, vaddr, raw_size, raw_at = struct.unpack_from("<IIII", self.data, optional + optional_size + 40 * i + 8)
            self.sections.append((names[i], vaddr, vsize, raw_at, raw_size))

    def read(self, va, size):
        rva = va - self.base
        for _, vaddr, vsize, raw_at, raw_size in self.sections:
            if vaddr <= rva < vaddr + max(vsize, raw_size):
                offset = rva - vaddr
                chunk = self.data[raw_at + offset:raw_at + min(offset + size, raw_size)] if offset < raw_size else b""
                return chunk + b"\0" * (size - len(chunk))
        raise ValueError(f"address {va:#x} is in no section")

    def pointers(self, va, end=None):
        """Pointers from va up to end, or up to the first null when end is None."""
        out = []
        while end is None or va < end:
            value = struct.unpack("<Q", self.read(va, 8))[0]
            if end is None and value == 0:
                break
            if value != 0:
                out.append(value)
            va += 8
        return out


def pe_symbols(prefix, path, image):
    """(address, name, section name) of every symbol but the section symbols."""
    symbols = []
    pattern = re.compile(r"\(sec\s+(-?\d+)\).*\(nx \d+\)\s+0x([0-9a-f]+)\s+(\S+)$")
    for line in run(prefix + "objdump", "-t", path).splitlines():
        match = pattern.search(line)
        if not match or int(match.group(1)) < 1 or re.match(r"\.(?!refptr\.)", match.group(3)):
            continue
        name, vaddr = image.sections[int(match.group(1)) - 1][0:2]
        symbols.append((image.base + vaddr + int(match.group(2), 16), match.group(3), name))
    return symbols


def constructor_lists(image, by_name):
    """Addresses of __CTOR_LIST__ and __DTOR_LIST__: [-1, pointers..., 0] each.

    GNU ld names both in the symbol table. lld makes them without symbols:
    the C runtime's .refptr.__CTOR_LIST__ holds the first, and lld puts the
    destructor list right after the constructor list's terminating null."""
    if "__CTOR_LIST__" in by_name and "__DTOR_LIST__" in by_name:
        return by_name["__CTOR_LIST__"], by_name["__DTOR_LIST__"]
    if ".refptr.__CTOR_LIST__" not in by_name:
        fail("the image names neither __CTOR_LIST__ nor .refptr.__CTOR_LIST__: its constructors cannot be found")
        sys.exit(1)
    ctors = struct.unpack("<Q", image.read(by_name[".refptr.__CTOR_LIST__"], 8))[0]
    dtors = ctors + 8 * (len(image.pointers(ctors + 8)) + 2)
    for name, address in (("__CTOR_LIST__", ctors), ("__DTOR_LIST__", dtors)):
        if struct.unpack("<Q", image.read(address, 8))[0] != 2**64 - 1:
            fail(f"no -1 at the {name} found at {address:#x}: the lists are not laid out as lld lays them out")
            sys.exit(1)
    return ctors, dtors


def input_sections(map_path, base):
    """(address, size, "object:(section)") of each input section in an lld map file."""
    found = []
    for line in open(map_path, encoding="utf-8"):
        match = re.match(r"^([0-9a-f]+) ([0-9a-f]+) +\d+ {9}(\S.*:\(\S+\))$", line.rstrip("\n"))
        if match and int(match.group(2), 16):
            found.append((base + int(match.group(1), 16), int(match.group(2), 16), os.path.basename(match.group(3))))
    return found


def windows_image(prefix, path):
    image = PeImage(path, prefix)
    symbols = pe_symbols(prefix, path, image)
    by_name = {name: address for address, name, _ in symbols}
    functions = {}
    for address, name, section in symbols:
        if section == ".text":
            functions.setdefault(address, name)

    # lld leaves static functions (the C runtime's pre_c_init, ...) out of
    # the symbol table; its map file still names the object each came from.
    origins = input_sections(path + ".map", image.base) if os.path.exists(path + ".map") else []

    def name_of(address):
        if address in functions:
            return functions[address]
        for begin, size, origin in origins:
            if begin <= address < begin + size:
                return f"{origin}+{address - begin:#x}"
        return f"{address:#x}"

    def named(addresses):
        return [name_of(a) for a in addresses]

    at_load = [("entry point", named([image.base + image.entry_rva]))]
    if image.tls_rva:
        callbacks = struct.unpack_from("<Q", image.read(image.base + image.tls_rva + 24, 8))[0]
        at_load.append(("TLS callbacks (load, thread start and end)", named(image.pointers(callbacks) if callbacks else [])))
    at_load.append(("C initialisers (.CRT$XI)", named(image.pointers(by_name["__xi_a"], by_name["__xi_z"]))))
    at_load.append(("C++ initialisers (.CRT$XC)", named(image.pointers(by_name["__xc_a"], by_name["__xc_z"]))))
    ctor_list, dtor_list = constructor_lists(image, by_name)
    at_load.append(("constructors (.ctors)", named(image.pointers(ctor_list + 8))))
    at_exit = [("destructors (.dtors)", named(image.pointers(dtor_list + 8)))]

    # GNU ld keeps .bss a section of its own; lld appends the objects' .bss
    # to .data, as its zero-filled tail (after the file bytes' padding): the
    # map file tells which input sections those are.
    data = []
    section = next(s for s in image.sections if s[0] == ".data")
    start, end = image.base + section[1], image.base + section[1] + section[2]
    tail = [(begin, begin + size) for begin, size, origin in origins
            if start <= begin < end and re.search(r":\(\.bss(\$.*)?\)$", origin)]
    if tail:
        end = min(begin for begin, _ in tail)
    names_at = {}
    bss = {n for _, n, sec in symbols if sec == ".bss"}
    for address, name, section in sorted(symbols, key=lambda t: t[1].startswith("__")):
        if section == ".data" and any(begin <= address < stop for begin, stop in tail):
            bss.add(name)
        elif section == ".data":
            names_at.setdefault(address, name)  # a real name before a linker marker
    in_data = sorted(names_at.items())
    for i, (address, name) in enumerate(in_data):
        following = in_data[i + 1][0] if i + 1 < len(in_data) else end
        size = following - address  # with the padding up to the next symbol
        if size:
            data.append((name, size, image.read(address, size).strip(b"\0") == b""))
    return at_load, at_exit, data, end - start, bss


def host_image(prefix, path):
    functions = {}
    data = []
    bss = set()
    pattern = re.compile(r"^([0-9a-f]+)\s.*\s(\S+)\s+([0-9a-f]+)\s+(\S+)$")
    for line in run(prefix + "objdump", "-t", path).splitlines():
        match = pattern.match(line)
        if not match:
            continue
        address, section, size, name = int(match.group(1), 16), match.group(2), int(match.group(3), 16), match.group(4)
        if section in (".text", ".init", ".fini"):
            functions.setdefault(address, name)
        elif section == ".data" and size:
            data.append((name, size, False))
        elif section == ".bss":
            bss.add(name)

    def array(section):
        words = []
        for line in run(prefix + "objdump", "-s", "-j", section, path).splitlines():
            match = re.match(r"^\s*[0-9a-f]+ ((?:[0-9a-f]{8} ?){1,4})", line)
            if match:
                words += match.group(1).split()
        raw = bytes.fromhex("".join(words))
        return [struct.unpack_from("<Q", raw, i)[0] for i in range(0, len(raw) - 7, 8)]

    dynamic = run(prefix + "readelf", "-d", path)
    sections = run(prefix + "objdump", "-h", path)

    def named(addresses):
        return [functions.get(a, f"{a:#x}") for a in addresses if a]

    at_load = []
    match = re.search(r"\(INIT\)\s+0x([0-9a-f]+)", dynamic)
    at_load.append(("DT_INIT", named([int(match.group(1), 16)]) if match else []))
    for section, label in ((".preinit_array", "preinit array"), (".init_array", "init array")):
        at_load.append((label, named(array(section)) if f" {section} " in sections else []))
    at_exit = [("fini array", named(array(".fini_array")) if " .fini_array " in sections else [])]
    match = re.search(r"^\s*\d+\s+\.data\s+([0-9a-f]+)", sections, re.M)
    return at_load, at_exit, data, int(match.group(1), 16) if match else 0, bss


def check_image(args):
    allowed = TOOLCHAIN_AT_LOAD[args.platform]
    for library, path in (item.split("=", 1) for item in args.library):
        at_load, at_exit, data, data_size, bss = (windows_image if args.platform == "windows" else host_image)(
            args.binutils_prefix, path)
        print(f"{library}: runs at load")
        for label, names in at_load:
            print(f"  {label}: {', '.join(names) or '-'}")
            for name in names:
                if name.startswith(OUR_PREFIX):
                    fail(f"{library} runs {name} of ours at load ({label})")
                elif name not in allowed:
                    fail(f"{library} runs {name} at load ({label}), which is not the toolchain's known start-up")
        for label, names in at_exit:
            print(f"  {label} (at detach): {', '.join(names) or '-'}")
        print(f"{library}: .data holds {data_size} bytes")
        for name, size, zero in sorted(data, key=lambda d: -d[1]):
            print(f"  {size:6d}  {name}{'  (all zero)' if zero else ''}")
            if name.startswith(OUR_PREFIX) and zero:
                fail(f"{library} keeps {name} ({size} zero bytes) in .data instead of .bss")
        if library == "libnalvo_atomic" and "_ZN5nalvo7atomics6detail9lock_pool12bucket_tableE" not in bss:
            fail(f"{library}: bucket_table is not in .bss")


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

    # After the ret: the linker's padding up to the next function (GNU ld
    # fills with nops, lld with int3).
    signal = body.get(SIGNAL_FENCE)
    padding = ("nop", "xchg   %ax,%ax", "data16", "cs nop", "int3")
    if not signal or not signal[0].startswith("ret") or any(not i.startswith(padding) for i in signal[1:]):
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
    parser.add_argument("check", choices=["tables", "image", "instructions"])
    parser.add_argument("--library", action="append", default=[])
    parser.add_argument("--objects", action="append", default=[])
    args = parser.parse_args()
    {"tables": check_tables, "image": check_image, "instructions": check_instructions}[args.check](args)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
