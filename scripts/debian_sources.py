#!/usr/bin/env python3
"""debian_sources.py: deb-src lines for every enabled deb entry of a Debian
archive (a URI with a debian or debian-security path component) in
/etc/apt/sources.list and /etc/apt/sources.list.d (one-line *.list and deb822
*.sources files), options such as signed-by kept. scripts/bench.sh hands them
to apt-get in a sources list of its own, to fetch a source package."""
import glob
import os
import re
from urllib.parse import urlparse


def debian_archive(uri):
    parts = urlparse(uri).path.split("/")
    return "debian" in parts or "debian-security" in parts


def one_line(path, entries):
    for line in open(path, encoding="utf-8", errors="replace"):
        line = line.split("#", 1)[0].strip()
        m = re.match(r"^deb\s+(\[[^\]]*\]\s+)?(\S+)\s+(.*)$", line)
        if m and debian_archive(m.group(2)):
            entries.append(f"deb-src {m.group(1) or ''}{m.group(2)} {m.group(3)}")


def deb822(path, entries):
    text = open(path, encoding="utf-8", errors="replace").read()
    for stanza in re.split(r"\n[ \t]*\n", text):
        fields, key = {}, None
        for line in stanza.splitlines():
            if line.startswith("#"):
                continue
            if line[:1] in (" ", "\t") and key:
                fields[key] += " " + line.strip()
            elif ":" in line:
                key, _, value = line.partition(":")
                key = key.strip().lower()
                fields[key] = value.strip()
        if "deb" not in fields.get("types", "").split() or fields.get("enabled", "yes").lower() == "no":
            continue
        options = f"[signed-by={fields['signed-by']}] " if "signed-by" in fields else ""
        for uri in fields.get("uris", "").split():
            if debian_archive(uri):
                for suite in fields.get("suites", "").split():
                    entries.append(f"deb-src {options}{uri} {suite} {fields.get('components', '')}".rstrip())


def main():
    entries = []
    if os.path.exists("/etc/apt/sources.list"):
        one_line("/etc/apt/sources.list", entries)
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.list")):
        one_line(path, entries)
    for path in sorted(glob.glob("/etc/apt/sources.list.d/*.sources")):
        deb822(path, entries)
    print("\n".join(entries))


if __name__ == "__main__":
    main()
