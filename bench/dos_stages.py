#!/usr/bin/env python3
"""Instructions per frame of each stage of the genuine DOS build: runs the
stage-cost builds S3DST0.COM to S3DST7.COM (bench/dos_stages.cpp) on a
model at one fixed DOSBox speed and prints one JSON object. At cycles=fixed
N DOSBox executes N instructions per emulated millisecond, a port access
costing as many more as the time it takes on the bus, and a pass that takes
longer than a retrace starts the next at once, so a frame costs
N * 1000 / fps instructions; a stage costs the difference between the
build that runs it twice (or skips it) and the plain one.

usage: dos_stages.py COM_DIR MODEL.3DS CYCLES"""

import json
import os
import sys
from concurrent.futures import ThreadPoolExecutor

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dos_fps  # noqa: E402

# (stage, how the build changes it): +1 when it runs twice, -1 when skipped.
STAGES = [
    ("ClearDrawPage", -1), ("TransformVertices", +1), ("ComputeFaceDepths", +1),
    ("SortFaces", -1), ("AccumulateFaceNormals", -1), ("ComputeIntensities", -1),
    ("DrawFaces", -1),
]


def main():
    com_dir, model, cycles = sys.argv[1], sys.argv[2], int(sys.argv[3])
    programs = ["S3DST%d.COM" % n for n in range(len(STAGES) + 1)]
    with ThreadPoolExecutor(max_workers=4) as pool:
        runs = list(pool.map(lambda p: dos_fps.measure(com_dir, model, cycles, p), programs))
    for run in runs:
        if "error" in run or run["every_retrace"]:
            raise SystemExit("stage build not measurable at %d cycles: %r" % (cycles, run))
    per_frame = [cycles * 1000.0 * r["ticks"] / (dos_fps.REFRESH_HZ * r["frames"]) for r in runs]
    stages = [{"stage": name, "instructions": round(sign * (per_frame[n + 1] - per_frame[0]))}
              for n, (name, sign) in enumerate(STAGES)]
    rest = per_frame[0] - sum(s["instructions"] for s in stages)
    print(json.dumps({"model": os.path.basename(model), "cycles": cycles,
                      "frame": round(per_frame[0]), "stages": stages,
                      "rest": round(rest), "runs": runs}))


if __name__ == "__main__":
    main()
