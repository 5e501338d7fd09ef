#!/usr/bin/env python3
"""Checks that the linked .COM programs contain no coprocessor instruction, so
that they run on a 386 without a 387: every code section of each ELF is
disassembled as 16-bit code. The same check first runs on a snippet that has
such instructions, so that it cannot pass by failing to see them, and the
instructions seen must cover most of the .COM image beside each ELF, so
that it cannot pass by disassembling too little of it.

usage: no_coprocessor.py ELF..."""

import os
import subprocess
import sys
import tempfile

PREFIXES = {"addr32", "data32", "rep", "repz", "repnz", "lock", "cs", "ds", "es", "fs", "gs", "ss"}


# The image's code and data are mostly code: well over this share of its
# bytes must be disassembled.
LEAST_CODE_SHARE = 0.5


def disassembly(path):
    """The mnemonics of the instructions in path's code sections, and how
    many bytes they take."""
    out = subprocess.run(["objdump", "-d", "-M", "i8086,addr16,data16", path],
                         check=True, capture_output=True, text=True).stdout
    names, size = [], 0
    for line in out.splitlines():
        fields = line.split("\t")
        if len(fields) < 2 or not line.startswith(" "):
            continue
        size += len(fields[1].split())  # a long instruction goes on on a line of its own
        if len(fields) < 3 or not fields[2].strip():
            continue
        words = [w for w in fields[2].split() if w not in PREFIXES]
        if words:
            names.append(words[0])
    return names, size


def coprocessor(names):
    """Every 387 instruction's mnemonic begins with f; so do fwait and the
    FS prefix, which the prefix list has already dropped."""
    return [m for m in names if m.startswith("f") or m == "wait"]


def self_check():
    with tempfile.TemporaryDirectory() as work:
        source, obj = os.path.join(work, "x.s"), os.path.join(work, "x.o")
        with open(source, "w") as f:
            f.write(".code16\nfninit\nfs movb %al, (%di)\nfnstsw %ax\nfldl (%bx)\nhlt\n")
        subprocess.run(["as", "--32", source, "-o", obj], check=True)
        found = coprocessor(disassembly(obj)[0])
        return found == ["fninit", "fnstsw", "fldl"], found


def main():
    ok, found = self_check()
    print(("ok    " if ok else "FAIL  ") + "the check finds the snippet's 387 instructions: %s" % found)
    failed = not ok
    for path in sys.argv[1:]:
        names, size = disassembly(path)
        image = os.path.getsize(path[:-len(".elf")]) if path.endswith(".elf") else 0
        bad = coprocessor(names)
        good = size >= LEAST_CODE_SHARE * image > 0 and not bad
        print(("ok    " if good else "FAIL  ") +
              "%s: %d instructions in %d of the image's %d bytes, %d for a coprocessor %s" %
              (os.path.basename(path), len(names), size, image, len(bad), sorted(set(bad))))
        failed |= not good
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
