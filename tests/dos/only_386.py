#!/usr/bin/env python3
"""Checks that the linked .COM programs hold only instructions an 80386
without a 387 has: every code section of each ELF is disassembled as 16-bit
code, and every mnemonic must be one of the 386's own. No coprocessor
instruction, and nothing of the 486 or later (bswap, xadd, cmpxchg, cpuid,
rdtsc, cmov, ...), which DOSBox runs in real mode where a real 386 stops.
The same check first runs on a snippet that has such instructions beside
386 ones, so that it cannot pass by failing to see them or fail on what a
386 has, and the instructions seen must cover most of the .COM image beside
each ELF, so that it cannot pass by disassembling too little of it.

usage: only_386.py ELF..."""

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


# The 386's integer and system instructions by the names objdump gives them
# (AT&T), without the operand-size suffix; the coprocessor's all begin with
# f, and its wait is left out too.
CONDITIONS = ["a", "ae", "b", "be", "c", "e", "g", "ge", "l", "le", "na", "nae", "nb", "nbe",
              "nc", "ne", "ng", "nge", "nl", "nle", "no", "np", "ns", "nz", "o", "p", "pe", "po",
              "s", "z"]
I386 = set("""
aaa aad aam aas adc add and arpl bound bsf bsr bt btc btr bts call cbtw cwtl cwtd cltd
clc cld cli clts cmc cmp cmps daa das dec div enter hlt idiv imul in inc ins int int3
into iret jcxz jecxz jmp lahf lar lcall lds lea leave les lfs lgdt lgs lidt ljmp lldt
lmsw lods loop loope loopne loopnz loopz lret lsl lss ltr mov movs movsbw movsbl movswl
movzbw movzbl movzwl mul neg nop not or out outs pop popa popf push pusha pushf rcl rcr
ret rol ror sahf sal sar sbb scas sgdt shl shld shr shrd sidt sldt smsw stc std sti stos
str sub test verr verw xchg xlat xor
""".split()) | {"j" + c for c in CONDITIONS} | {"set" + c for c in CONDITIONS}


def newer_than_386(names):
    """The mnemonics that are not the 386's own; a size suffix (b, w, l) is
    taken off when the name without it is."""
    return [m for m in names
            if m not in I386 and not (m[-1:] in ("b", "w", "l") and m[:-1] in I386)]


def self_check():
    with tempfile.TemporaryDirectory() as work:
        source, obj = os.path.join(work, "x.s"), os.path.join(work, "x.o")
        with open(source, "w") as f:
            f.write(".code16\nfninit\nfs movb %al, (%di)\nbswap %eax\nbsrl %eax, %ecx\n"
                    "xadd %ax, %bx\nmovzbl %al, %eax\ncmpxchg %ax, %bx\nshldl $4, %eax, %ebx\n"
                    "cmovz %ax, %bx\nsetne %al\ncpuid\nrdtsc\nfldl (%bx)\nwait\nhlt\n")
        subprocess.run(["as", "--32", source, "-o", obj], check=True)
        found = newer_than_386(disassembly(obj)[0])
        wanted = ["fninit", "bswap", "xadd", "cmpxchg", "cmove", "cpuid", "rdtsc", "fldl", "fwait"]
        return found == wanted, found


def main():
    ok, found = self_check()
    print(("ok    " if ok else "FAIL  ") + "the check finds the snippet's instructions newer than the 386 and no others: %s" % found)
    failed = not ok
    for path in sys.argv[1:]:
        names, size = disassembly(path)
        image = os.path.getsize(path[:-len(".elf")]) if path.endswith(".elf") else 0
        bad = newer_than_386(names)
        good = size >= LEAST_CODE_SHARE * image > 0 and not bad
        print(("ok    " if good else "FAIL  ") +
              "%s: %d instructions in %d of the image's %d bytes, %d newer than the 386 %s" %
              (os.path.basename(path), len(names), size, image, len(bad), sorted(set(bad))))
        failed |= not good
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
