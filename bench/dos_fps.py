#!/usr/bin/env python3
"""Frames per second of the genuine DOS build in DOSBox: runs S3DFPS.COM, the
frame-counting build of SPIN3DS.COM, on a model at fixed DOSBox speeds and
prints one JSON object with the displayed frames and retrace ticks counted
at each speed, the time start-up took (to the BIOS clock's 55 ms), and the
slowest speed, to 1000 cycles, found by bisection to show one frame per
retrace. DOSBox's emulated time runs at its own pace, so the counts do not
depend on how fast the host is, as long as it keeps up.

With --shapes, the same for each of SHAPES, tori and spheres at the
program's capacity made by the model generator, four at a time, as one
JSON object with a list.

usage: dos_fps.py COM_DIR MODEL.3DS [CYCLES ...]
       dos_fps.py COM_DIR --shapes MODELGEN [CYCLES ...]"""

import json
import os
import re
import subprocess
import sys
import tempfile
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dos"))
import dosbox  # noqa: E402

REFRESH_HZ = 70.086  # mode 13h: 25.175 MHz / (800 x 449)

# Models at the capacity (801 vertices, 1201 faces) that stay on the screen
# at every angle, as the model generator's arguments: tori of several
# proportions, whose faces are larger than a sphere's of the same count,
# and round spheres. The first torus is the plain one (600 vertices, 1200
# faces) the capacity ones grow from. What a frame costs grows with the
# screen a model covers as much as with its faces.
SHAPES = [
    ["torus", "40", "15", "50", "25"],
    ["capacity-torus", "40", "15", "50", "25"],
    ["capacity-torus", "60", "10", "55", "20"],
    ["capacity-torus", "24", "25", "50", "25"],
    ["capacity-torus", "30", "20", "40", "20"],
    ["capacity-sphere", "24", "26", "36"],
    ["capacity-sphere", "24", "26", "50"],
]


def measure(com_dir, model, cycles, program="S3DFPS.COM"):
    with dosbox.Session(cycles=cycles) as s:
        s.copy(os.path.join(com_dir, program), "S3DFPS.COM")
        s.copy(model, "OBJMODEL.3DS")
        s.run("S3DFPS.COM", "FPS")
        s.start()
        if not s.wait(timeout=600):
            return {"cycles": cycles, "error": "DOSBox did not finish"}
        text = (s.output("FPS") or b"").decode("ascii", "replace")
    m = re.search(r"FRAMES (\d+) TICKS (\d+) START (\d+)", text)
    if not m or int(m.group(2)) == 0:
        return {"cycles": cycles, "error": "no count in %r" % text}
    frames, ticks = int(m.group(1)), int(m.group(2))
    return {"cycles": cycles, "frames": frames, "ticks": ticks,
            "startup_ms": round(int(m.group(3)) * 65536 * 1000 / 1193182),
            "fps": round(REFRESH_HZ * frames / ticks, 2),
            "every_retrace": frames >= ticks}


def slowest_holding(com_dir, model, results, step=1000, highest=400000):
    """Bisects between the fastest setting that missed retraces and the
    slowest that held them (or highest)."""
    missed = [r["cycles"] for r in results if r.get("every_retrace") is False]
    held = [r["cycles"] for r in results if r.get("every_retrace")]
    lo = max(missed) if missed else step
    hi = min([c for c in held if c > lo] or [highest])
    if hi == highest and not measure(com_dir, model, hi).get("every_retrace"):
        return None
    while hi - lo > step:
        mid = (lo + hi) // 2 // step * step
        if measure(com_dir, model, mid).get("every_retrace"):
            hi = mid
        else:
            lo = mid
    return hi


def model_result(com_dir, model, settings):
    results = [measure(com_dir, model, c) for c in settings]
    return {"model": os.path.basename(model), "refresh_hz": REFRESH_HZ, "runs": results,
            "slowest_every_retrace": slowest_holding(com_dir, model, results)}


def shapes_result(com_dir, modelgen, settings):
    with tempfile.TemporaryDirectory(prefix="spin3ds-shapes-") as work:
        made = []
        for n, args in enumerate(SHAPES):
            path = os.path.join(work, "shape%d.3ds" % n)
            line = subprocess.run([modelgen] + args + [path], check=True, capture_output=True,
                                  text=True).stdout
            m = re.search(r"(\d+) vertices, (\d+) faces", line)
            made.append((args, path, int(m.group(1)), int(m.group(2))))
        with ThreadPoolExecutor(max_workers=4) as pool:
            results = list(pool.map(lambda x: model_result(com_dir, x[1], settings), made))
    for (args, _, vertices, faces), r in zip(made, results):
        r.update({"shape": " ".join(args), "vertices": vertices, "faces": faces})
    return {"refresh_hz": REFRESH_HZ, "shapes": results}


def main():
    com_dir = sys.argv[1]
    if sys.argv[2] == "--shapes":
        settings = [int(c) for c in sys.argv[4:]] or [40000, 48000]
        print(json.dumps(shapes_result(com_dir, sys.argv[3], settings)))
        return
    settings = [int(c) for c in sys.argv[3:]] or [5000, 10000, 20000, 40000]
    print(json.dumps(model_result(com_dir, sys.argv[2], settings)))


if __name__ == "__main__":
    main()
