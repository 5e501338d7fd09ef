#!/usr/bin/env python3
"""Reports the size of a linked .COM and checks that its worst-case stack fits.

The worst case comes from the compiler's call graph (-fcallgraph-info=su):
the deepest chain of frames from each entry point, plus the fixed cost of
the assembly entries and room for the BIOS and DOS, which run on our stacks.
Fails (exit 1) if any stack can overflow or the image does not fit."""

import re
import subprocess
import sys

# Bytes that code we do not own may push on our stacks: BIOS video and
# device interrupts on the foreground stack, the BIOS clock handler with its
# INT 1Ch hooks on the timer handler's stack when the timer chains to it.
FOREIGN_RESERVE = 1024
CHAIN_RESERVE = 256
# Assembly frames: the start-up's call; an interrupt stub's saved SS:ESP,
# PUSHAL, four segment registers and its call; CallAsInterrupt's own saves,
# flags and far return address.
START_FRAME = 4
STUB_FRAME = 6 + 32 + 8 + 4
CALL_AS_INTERRUPT_FRAME = 32 + 8 + 2 + 4
# Stack room per nesting level of an interrupt entry (startup.S).
LEVEL_SIZE = 768
INTERRUPT_BODIES = ["_Z14TimerInterruptv", "_Z17KeyboardInterruptv"]
CALL_AS_INTERRUPT = "_ZN2pc15CallAsInterruptEj"


def read_graph(paths):
    frames, edges = {}, {}
    node = re.compile(r'node: \{ title: "([^"]+)" label: "[^"]*\\n(\d+) bytes')
    edge = re.compile(r'edge: \{ sourcename: "([^"]+)" targetname: "([^"]+)"')
    for path in paths:
        with open(path) as f:
            for line in f:
                m = node.match(line)
                if m:
                    frames[m.group(1)] = int(m.group(2))
                m = edge.match(line)
                if m:
                    edges.setdefault(m.group(1), set()).add(m.group(2))
    return frames, edges


def address_taken(cis, frames):
    """Functions whose address the code stores: absolute relocations against
    them, or against their own section under -ffunction-sections."""
    names = set()
    for ci in cis:
        out = subprocess.run(["objdump", "-r", ci[:-3] + ".o"], check=True,
                             capture_output=True, text=True).stdout
        for m in re.finditer(r"R_386_32\s+(?:\.text\.)?([\w.$]+)", out):
            names.add(m.group(1))
    # Functions with internal linkage are named "file:symbol" in the graph.
    return [f for f in frames if f.rsplit(":", 1)[-1] in names]


def worst_stack(frames, edges, indirect):
    """Deepest use from every function. An indirect call may reach any
    function whose address is taken (termination handlers, interrupt bodies),
    except one already on the chain: no pointer leads back into it."""
    extra = {CALL_AS_INTERRUPT: CALL_AS_INTERRUPT_FRAME + CHAIN_RESERVE}
    depth, active = {}, set()

    def visit(f):
        if f in depth:
            return depth[f]
        if f in active:
            raise SystemExit("recursion through %s: the stack has no bound" % f)
        active.add(f)
        targets = set(edges.get(f, ()))
        if "__indirect_call" in targets:
            targets.discard("__indirect_call")
            targets.update(t for t in indirect if t not in active)
        deepest = 0
        for t in targets:
            if t in frames or t in extra:
                deepest = max(deepest, visit(t) if t in frames else extra[t])
        active.discard(f)
        depth[f] = frames[f] + deepest
        return depth[f]

    return visit


def symbols(elf):
    out = subprocess.run(["nm", elf], check=True, capture_output=True, text=True).stdout
    return {name: int(value, 16) for value, _, name in
            (line.split() for line in out.splitlines() if len(line.split()) == 3)}


def main():
    elf, com, cis = sys.argv[1], sys.argv[2], sys.argv[3:]
    sym = symbols(elf)
    sections = subprocess.run(["size", "-A", elf], check=True, capture_output=True,
                              text=True).stdout
    size = {m.group(1): int(m.group(2)) for m in
            re.finditer(r"^(\.\w+)\s+(\d+)", sections, re.M)}
    frames, edges = read_graph(cis)
    visit = worst_stack(frames, edges, address_taken(cis, frames))
    roots = [r for r in ("DosStartup", "_ZN2pc4ExitEh") if r in frames]
    foreground = START_FRAME + max(visit(r) for r in roots) + FOREIGN_RESERVE
    room = sym["__stack_top"] - sym["__stack_limit"]
    name = com.rsplit("/", 1)[-1]
    with open(com, "rb") as f:
        file_size = len(f.read())
    print("%s: %d bytes: code %d, data %d; BSS %d; stack room %d, worst case %d "
          "(%d reserved for BIOS and DOS), margin %d" % (
              name, file_size, size.get(".text", 0),
              size.get(".rodata", 0) + size.get(".data", 0), size.get(".bss", 0),
              room, foreground, FOREIGN_RESERVE, room - foreground))
    ok = foreground <= room
    for body in INTERRUPT_BODIES:
        if body in frames:
            need = STUB_FRAME + visit(body)
            print("  %s: worst case %d of %d per level" % (body, need, LEVEL_SIZE))
            ok = ok and need <= LEVEL_SIZE
    if not ok:
        print("%s: a stack can overflow" % name)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
