#!/usr/bin/env python3
"""Checks where the build tree's programs and libraries look for libraries.

usage: checkrunpaths.py BUILD_DIR

Every ELF program and shared library under BUILD_DIR (object files and
CMake's own probes left out) is read with readelf -d. Each entry of its
RUNPATH and RPATH must be an absolute folder or start with $ORIGIN: the
dynamic linker reads an empty entry ("a::b", a trailing ":") and a relative
one as folders relative to the current folder, so a program started from a
folder holding a library of the same name would load that one.

Prints one line per fault, and how many files it read; exits with 1 when
there is any fault or when it found no file to read.
"""
import os
import re
import subprocess
import sys

root = os.path.abspath(sys.argv[1] if len(sys.argv) > 1 else ".")
entry_line = re.compile(r"\((RUNPATH|RPATH)\)\s+Library (?:runpath|rpath): \[(.*)\]")


def is_elf(path):
    try:
        with open(path, "rb") as f:
            return f.read(4) == b"\x7fELF"
    except OSError:
        return False


faults = []
read = 0
for folder, dirs, names in os.walk(root):
    # CMake's compiler probes and the objects of every target.
    dirs[:] = [d for d in dirs if d != "CMakeFiles"]
    for name in names:
        path = os.path.join(folder, name)
        if name.endswith((".o", ".a")) or os.path.islink(path) or not os.path.isfile(path):
            continue
        if not is_elf(path):
            continue
        result = subprocess.run(["readelf", "-d", path], capture_output=True, text=True)
        if result.returncode != 0:
            faults.append(f"{os.path.relpath(path, root)}: readelf failed: {result.stderr.strip()}")
            continue
        read += 1
        for kind, value in entry_line.findall(result.stdout):
            bad = [entry for entry in value.split(":") if not entry.startswith(("/", "$ORIGIN"))]
            if bad:
                shown = ", ".join(sorted({"an empty one" if entry == "" else entry for entry in bad}))
                faults.append(f"{os.path.relpath(path, root)}: {kind} [{value}] has entries relative to "
                              f"the current folder: {shown}")

for fault in faults:
    print(fault)
print(f"{read} programs and libraries read")
sys.exit(1 if faults or read == 0 else 0)
