#!/usr/bin/env python3
# A long random sweep of damaged mesh files through spin3ds-convert, beside
# the quick fixed one in tests/convert/damaged_test.cpp. Usage:
#   fuzz/convert_sweep.py [CASES (default 2000)] [SEED (default 1)] [CONVERTER]
# CONVERTER defaults to build/frontends/convert/spin3ds-convert. Seeds are small
# meshes in OBJ, STL (ASCII, binary), PLY (ASCII, binary, four-cornered
# faces), OFF, glTF and the program's own models/default/OBJMODEL.3DS; each
# case cuts, flips, inserts or repeats bytes, or makes a number huge, and
# runs in a fresh folder holding an OBJMODEL.3DS that --force may replace.
# A case fails unless it ends with exit code 0 and a model written, or exit
# code 1, one line on stderr and the old file untouched; failing inputs go
# to build-fuzz/convert-findings with a line in its log.txt. The converter
# runs with its default time limit, and the summary says how long the
# slowest case took and how many inputs under a megabyte took over 10 s.
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import time
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
CASES = int(sys.argv[1]) if len(sys.argv) > 1 else 2000
SEED = int(sys.argv[2]) if len(sys.argv) > 2 else 1
TOOL = sys.argv[3] if len(sys.argv) > 3 else os.path.join(ROOT, "build/frontends/convert/spin3ds-convert")
FINDINGS = os.path.join(ROOT, "build-fuzz/convert-findings")
KEEP = b"keep me"

CUBE = [(x, y, z) for z in (0, 1) for y in (0, 1) for x in (0, 1)]
QUADS = [(0, 2, 3, 1), (4, 5, 7, 6), (0, 1, 5, 4), (2, 6, 7, 3), (0, 4, 6, 2), (1, 3, 7, 5)]
TRIANGLES = [t for q in QUADS for t in ((q[0], q[1], q[2]), (q[0], q[2], q[3]))]


def ply(faces, binary):
    head = ("ply\nformat %s 1.0\nelement vertex 8\nproperty float x\nproperty float y\n"
            "property float z\nelement face %d\nproperty list uchar int vertex_indices\n"
            "end_header\n" % ("binary_little_endian" if binary else "ascii", len(faces))).encode()
    if not binary:
        return head + "".join("%d %d %d\n" % v for v in CUBE).encode() + "".join(
            "%d %s\n" % (len(f), " ".join(map(str, f))) for f in faces).encode()
    data = b"".join(struct.pack("<3f", *v) for v in CUBE)
    return head + data + b"".join(struct.pack("<B%di" % len(f), len(f), *f) for f in faces)


def stl_binary():
    body = b"".join(struct.pack("<3f", 0, 0, 0) + b"".join(struct.pack("<3f", *CUBE[c]) for c in t)
                    + b"\0\0" for t in TRIANGLES)
    return b" " * 80 + struct.pack("<I", len(TRIANGLES)) + body


def gltf():
    import base64
    data = b"".join(struct.pack("<3f", *v) for v in CUBE) + b"".join(
        struct.pack("<3I", *t) for t in TRIANGLES)
    return ('{"asset":{"version":"2.0"},"scene":0,"scenes":[{"nodes":[0]}],"nodes":[{"mesh":0}],'
            '"meshes":[{"primitives":[{"attributes":{"POSITION":0},"indices":1}]}],"accessors":['
            '{"bufferView":0,"componentType":5126,"count":8,"type":"VEC3","min":[0,0,0],"max":[1,1,1]},'
            '{"bufferView":1,"componentType":5125,"count":36,"type":"SCALAR"}],"bufferViews":['
            '{"buffer":0,"byteOffset":0,"byteLength":96},{"buffer":0,"byteOffset":96,"byteLength":144}],'
            '"buffers":[{"byteLength":240,"uri":"data:application/octet-stream;base64,%s"}]}\n'
            % base64.b64encode(data).decode()).encode()


def seeds():
    obj = "".join("v %d %d %d\n" % v for v in CUBE) + "".join(
        "f %d %d %d %d\n" % tuple(c + 1 for c in q) for q in QUADS)
    stl = "solid s\n" + "".join(
        " facet normal 0 0 0\n  outer loop\n" + "".join("   vertex %d %d %d\n" % CUBE[c] for c in t)
        + "  endloop\n endfacet\n" for t in TRIANGLES) + "endsolid s\n"
    off = "OFF\n8 6 0\n" + "".join("%d %d %d\n" % v for v in CUBE) + "".join(
        "4 %d %d %d %d\n" % q for q in QUADS)
    with open(os.path.join(ROOT, "models/default/OBJMODEL.3DS"), "rb") as f:
        model = f.read()
    return [("obj", obj.encode()), ("stl", stl.encode()), ("stl", stl_binary()),
            ("ply", ply(TRIANGLES, False)), ("ply", ply(TRIANGLES, True)), ("ply", ply(QUADS, True)),
            ("off", off.encode()), ("gltf", gltf()), ("3ds", model)]


def damage(data, rng):
    data = bytearray(data)
    for _ in range(rng.randint(1, 3)):
        kind = rng.randrange(5)
        at = rng.randrange(len(data)) if data else 0
        if kind == 0:
            data = data[:at]
        elif kind == 1 and data:
            for _ in range(rng.randint(1, 4)):
                data[rng.randrange(len(data))] = rng.randrange(256)
        elif kind == 2:
            data[at:at] = bytes(rng.choice([b"\n", b"\r\n", b" ", b"\0", b"\xff\xff\xff\xff"]))
        elif kind == 3 and data:
            end = min(len(data), at + rng.randint(1, 64))
            data[at:at] = data[at:end] * rng.randint(1, 8)
        else:
            numbers = list(re.finditer(rb"\d+", bytes(data)))
            if numbers:
                m = rng.choice(numbers)
                data[m.start():m.end()] = rng.choice([b"4294967295", b"2147483648", b"0", b"99999999999"])
            elif len(data) >= 4:
                data[at:at + 4] = b"\xff\xff\xff\xff"
    return bytes(data)


def run(case):
    number, extension, data = case
    folder = tempfile.mkdtemp(prefix="spin3ds-sweep-")
    try:
        name = "case.%s" % extension
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
        with open(os.path.join(folder, "OBJMODEL.3DS"), "wb") as f:
            f.write(KEEP)
        started = time.time()
        try:
            done = subprocess.run([TOOL, "--force", name], cwd=folder,
                                  capture_output=True, timeout=300)
            code, err = done.returncode, done.stderr
        except subprocess.TimeoutExpired:
            code, err = "hang", b""
        with open(os.path.join(folder, "OBJMODEL.3DS"), "rb") as f:
            output = f.read()
        ok = (code == 0 and output[:2] == b"MM") or (
            code == 1 and output == KEEP and err.startswith(b"spin3ds-convert: ")
            and err.count(b"\n") == 1 and err.endswith(b"\n"))
        return number, extension, data, code, err, ok, time.time() - started
    finally:
        shutil.rmtree(folder, ignore_errors=True)


def main():
    rng = random.Random(SEED)
    base = seeds()
    cases = []
    for number in range(CASES):
        extension, data = base[number % len(base)]
        cases.append((number, extension, damage(data, rng)))
    os.makedirs(FINDINGS, exist_ok=True)
    failures, codes, slowest, slow = 0, {}, 0.0, 0
    with ThreadPoolExecutor(max_workers=4) as pool, open(os.path.join(FINDINGS, "log.txt"), "a") as log:
        for number, extension, data, code, err, ok, seconds in pool.map(run, cases):
            codes[code] = codes.get(code, 0) + 1
            slowest = max(slowest, seconds)
            # Every damaged input under a megabyte should end within 10 s
            # under the converter's own time limit; those that did not are
            # counted (a busy host can make a healthy case slow too).
            slow += seconds > 10 and len(data) < 1 << 20
            if not ok:
                failures += 1
                path = os.path.join(FINDINGS, "seed%d-case%d.%s" % (SEED, number, extension))
                with open(path, "wb") as f:
                    f.write(data)
                log.write("%s exit %s: %r\n" % (path, code, err[:200]))
    print("%d cases, exit codes %s, slowest %.1f s, %d over 10 s, %d failing" %
          (CASES, codes, slowest, slow, failures))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
