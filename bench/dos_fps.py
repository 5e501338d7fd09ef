#!/usr/bin/env python3
"""Frames per second of the genuine DOS build in DOSBox: runs S3DFPS.COM, the
frame-counting build of SPIN3DS.COM, on a model at fixed DOSBox speeds and
prints one JSON object with the displayed frames and retrace ticks counted
at each speed, the time start-up took (to the BIOS clock's 55 ms), and the
slowest speed, to 1000 cycles, found by bisection to show one frame per
retrace. DOSBox's emulated time runs at its own pace, so the counts do not
depend on how fast the host is, as long as it keeps up.

usage: dos_fps.py COM_DIR MODEL.3DS [CYCLES ...]"""

import json
import os
import re
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "dos"))
import dosbox  # noqa: E402

REFRESH_HZ = 70.086  # mode 13h: 25.175 MHz / (800 x 449)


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


def main():
    com_dir, model = sys.argv[1], sys.argv[2]
    settings = [int(c) for c in sys.argv[3:]] or [5000, 10000, 20000, 40000]
    results = [measure(com_dir, model, c) for c in settings]
    print(json.dumps({"model": os.path.basename(model), "refresh_hz": REFRESH_HZ,
                      "runs": results,
                      "slowest_every_retrace": slowest_holding(com_dir, model, results)}))


if __name__ == "__main__":
    main()
