#!/usr/bin/env python3
"""Writes docs/performance.md and docs/performance.png from the results that
bench/run leaves in its results folder: Google Benchmark JSON of the stages
and the peer, the frame-hash check, the window's CPU (tools/measure-cpu.sh)
and the DOSBox frame rates.

usage: report.py RESULTS_DIR DOCS_DIR"""

import json
import os
import re
import subprocess
import sys

STAGES = [
    ("BM_ClearDrawPage", "ClearDrawPage"),
    ("BM_TransformVertices", "AdvanceAngles + TransformVertices"),
    ("BM_DepthOrder", "ComputeFaceDepths + SortFaces (next frame)"),
    ("BM_NormalLoop", "normal loop"),
    ("BM_IntensityLoop", "intensity loop"),
    ("BM_DrawLoop", "draw loop"),
    ("BM_Pass", "whole pass without the wait"),
    ("BM_Floor", "floor: clear and covered bytes by memset"),
]


def medians(path):
    """{(benchmark, model index): (median ns, faces, label)} of a JSON file."""
    if not os.path.exists(path):
        return {}, {}
    with open(path) as f:
        data = json.load(f)
    out = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") != "median":
            continue
        name = b["run_name"].split("/")
        key = (name[0], int(name[1]) if len(name) > 1 and name[1].isdigit() else None)
        scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[b["time_unit"]]
        out[key] = (b["real_time"] * scale, b.get("faces", 0), b.get("label", ""), b)
    return out, data.get("context", {})


WINDOW_RUNS = [
    ("default", "window", "the renderer SDL picks", "960x720 window"),
    ("software", "window", "SDL's software renderer (SDL_RENDER_DRIVER=software)", "960x720 window"),
    ("default", "fullscreen", "the renderer SDL picks", "1920x1080 fullscreen"),
    ("software", "fullscreen", "SDL's software renderer (SDL_RENDER_DRIVER=software)", "1920x1080 fullscreen"),
]


def window_cpu(results):
    """[(renderer, size, process %, machine thread %, stats)] from measure-cpu.sh outputs."""
    rows = []
    for path, size, renderer, size_text in WINDOW_RUNS:
        name = os.path.join(results, "window-%s-%s.txt" % (path, size))
        if not os.path.exists(name):
            continue
        text = open(name).read()
        cpu = re.search(r"used ([\d.]+)% of one core over [\d.]+ s, its machine thread ([\d.]+)%", text)
        stats = re.search(r"(\d+) frames scanned out.*?; (\d+) presented, (\d+) dropped, (\d+) shown twice, "
                          r"longest run of drops (\d+) \((.*)\)", text)
        if cpu and stats:
            rows.append((renderer, size_text, float(cpu.group(1)), float(cpu.group(2)), stats))
    return rows


def web_section(results, w):
    """The web page against a bare page that draws as much (bench/web_page.py)."""
    web = load_json(os.path.join(results, "web-page.json"))
    if web is None:
        return None
    w("## The web page's CPU")
    w("")
    w("`bench/web_page.py`: headless Chromium without a GPU at 800x600, the CPU of the whole browser "
      "over %g s while the page turns the bundled model, against a bare page that puts a changing "
      "320x200 frame on a canvas scaled the same way at 70 frames a second (a copy into RGBA in "
      "JavaScript, no program), alternating, %d runs each (medians); then both with the CPU throttled "
      "6x (DevTools `Emulation.setCPUThrottlingRate`, whose busy wait counts as CPU). Load average "
      "%.1f at the start." % (web["seconds"], web.get("runs", 3), web["load"]))
    w("")
    w("| CPU | page (% of a core) | bare page (%) | page / bare | page (frames/s) | bare page (frames/s) | "
      "the runs, page / bare (%) |")
    w("|---|---:|---:|---:|---:|---:|---|")
    for rate in (1, 6):
        page, bare = web["page_x%d" % rate], web["bare_x%d" % rate]
        w("| %s | %.1f | %.1f | %.2f | %.1f | %.1f | %s |" % (
            "as it is" if rate == 1 else "throttled %dx" % rate, page["cpu_percent"], bare["cpu_percent"],
            page["cpu_percent"] / bare["cpu_percent"], page["fps"], bare["fps"],
            ", ".join("%.1f / %.1f" % (p["cpu_percent"], b["cpu_percent"])
                      for p, b in zip(page["runs"], bare["runs"]))))
    w("")
    if "before_x1" in web:
        w("Before (the page of an earlier build, `bench/web_page.py BUILD SECONDS BEFORE_SITE`, measured in "
          "the same turns): %.1f %% of a core, %.2f times the bare page, %.1f frames a second; throttled 6x, "
          "%.1f frames a second." % (web["before_x1"]["cpu_percent"],
                                     web["before_x1"]["cpu_percent"] / web["bare_x1"]["cpu_percent"],
                                     web["before_x1"]["fps"], web["before_x6"]["fps"]))
        w("")
    if "page_flat_out_ms" in web:
        w("The page's main thread spends %.2f ms a frame in the program and the virtual PC%s (2000 "
          "frames flat out in the test mode, the median of three), which the bare page has not; the "
          "rest of the difference is the browser's own work on the page, and both move with the "
          "host's load." % (web["page_flat_out_ms"],
                            ", the earlier build %.2f ms" % web["before_flat_out_ms"]
                            if "before_flat_out_ms" in web else ""))
    w("")
    return web


def us(ns):
    return "%.1f" % (ns / 1000.0) if ns < 1e7 else "%.0f" % (ns / 1000.0)


# How each stage-cost build changes its stage (bench/dos_stages.cpp).
DOS_STAGE_METHOD = {
    "ClearDrawPage": "skipped", "TransformVertices": "run twice", "ComputeFaceDepths": "run twice (with the normal sums)",
    "SortFaces": "skipped", "AccumulateFaceNormals": "skipped (empty in the DOS build)",
    "ComputeIntensities": "skipped",
    "DrawFaces": "skipped (the facing tests too)",
}
GOAL_FPS = 70


def load_json(path):
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return json.load(f)


def fps_at(dos, cycles):
    for r in (dos or {}).get("runs", []):
        if r["cycles"] == cycles and "fps" in r:
            return r["fps"]
    return None


def bundle_cycles():
    """The bundle's cycles=fixed, as pc/dos/bundle/CMakeLists.txt sets it."""
    path = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "pc", "dos", "bundle",
                        "CMakeLists.txt")
    m = re.search(r"set\(DOS_BUNDLE_CYCLES (\d+)\)", open(path).read())
    return int(m.group(1)) if m else None


def dos_shapes(shapes, before, w):
    """The capacity shapes: frame rates at 40000 and 48000 cycles and the
    slowest setting at one frame per retrace, before and after."""
    old = {x["shape"]: x for x in (before or {}).get("shapes", [])}
    w("Tori and spheres made by the model generator (`bench/dos_fps.py --shapes`), each as its "
      "arguments (segments or rings, sides, radii in file units); the capacity ones carry a "
      "small triangle and loose vertices up to 801, which the transform and the shading "
      "still take:")
    w("")
    w("| shape | vertices, faces | 40000 before (fps) | 40000 after | 48000 before | 48000 after "
      "| slowest at %d fps before | after |" % GOAL_FPS)
    w("|---|---|---:|---:|---:|---:|---:|---:|")
    for x in shapes["shapes"]:
        o = old.get(x["shape"])
        cells = []
        for cycles in (40000, 48000):
            for r in (o, x):
                f = fps_at(r, cycles)
                cells.append("%.1f" % f if f else "-")
        w("| %s | %d, %d | %s | %s | %s | %s | %s | %s |" % (
            x["shape"], x["vertices"], x["faces"], cells[0], cells[1], cells[2], cells[3],
            (o or {}).get("slowest_every_retrace") or "-", x.get("slowest_every_retrace") or "-"))
    w("")


def dos_section(results, w):
    """The DOS build: frame rates before and after the hand-written loops,
    the capacity shapes, the 1201-face sweep, and the instructions of each
    stage of a frame."""
    dos = load_json(os.path.join(results, "dos.json"))
    if dos is None:
        return
    bundled = load_json(os.path.join(results, "dos-bundled.json"))
    stages = load_json(os.path.join(results, "dos-stages.json"))
    shapes = load_json(os.path.join(results, "dos-shapes.json"))
    before = load_json(os.path.join(os.path.dirname(os.path.abspath(__file__)), "dos_before.json"))
    w("## The DOS build in DOSBox")
    w("")
    w("S3DFPS.COM is SPIN3DS.COM with the timer handler wrapped: it counts the retrace "
      "ticks and the passes that flipped a page between two ticks, for 420 ticks after a "
      "warm-up of 70, then ends itself and prints both counts. DOSBox 0.74, normal core; "
      "frames per second = %.3f x frames / ticks. At cycles=fixed N DOSBox executes N "
      "instructions per emulated millisecond, and each port write takes N / 1365 more "
      "(its 0.75 us on the bus). The slowest setting that holds one frame per retrace is "
      "found by bisection to 1000 cycles. Before: the tree %s, measured the same way." % (
          dos["refresh_hz"], before["tree"] if before else "(not recorded)"))
    w("")
    w("| model | cycles (fixed) | before (fps) | after (fps) |")
    w("|---|---:|---:|---:|")
    for label, name, after in (("1201-face sphere", "sphere1201.3DS", dos),
                               ("bundled model", "OBJMODEL.3DS", bundled)):
        if after is None:
            continue
        old = before["fps"].get(name) if before else None
        for cycles in (40000, 48000):
            a, b = fps_at(old, cycles), fps_at(after, cycles)
            w("| %s | %d | %s | %s |" % (label, cycles, "%.1f" % a if a else "-", "%.1f" % b if b else "-"))
        a = old.get("slowest_every_retrace") if old else None
        b = after.get("slowest_every_retrace")
        w("| %s | slowest at %d fps | %s | %s |" % (label, GOAL_FPS, a or "-", b or "-"))
    w("")
    s = dos.get("slowest_every_retrace")
    b = bundled.get("slowest_every_retrace") if bundled else None
    w("- %d fps for the bundled model at 40000 cycles: %s (one frame per retrace from %s)." % (
        GOAL_FPS, "met" if b and b <= 40000 else "not met",
        "cycles=fixed %d" % b if b else "none measured"))
    w("- %d fps with 1201 faces at 48000 cycles or fewer: %s (one frame per retrace from %s); "
      "stretch, at 40000: %s." % (GOAL_FPS, "met" if s and s <= 48000 else "not met",
                                  "cycles=fixed %d" % s if s else "none measured",
                                  "met" if s and s <= 40000 else "not met"))
    if shapes:
        slowest = [x.get("slowest_every_retrace") for x in shapes["shapes"]]
        worst = None if None in slowest else max(slowest)
        w("- %d fps for every capacity shape below at 48000 cycles or fewer: %s (the slowest "
          "needs %s); stretch, at 40000: %s." % (
              GOAL_FPS, "met" if worst and worst <= 48000 else "not met",
              "cycles=fixed %d" % worst if worst else "more than was tried",
              "met" if worst and worst <= 40000 else "not met"))
        cycles = bundle_cycles()
        every = [s, b] + slowest
        w("- The bundle's DOSBOX.CONF, cycles=fixed %s: %s." % (
            cycles, "one frame per retrace for the bundled model, the 1201-face sphere and every "
            "capacity shape" if cycles and None not in every and max(every) <= cycles
            else "short of one frame per retrace for some model measured here"))
    w("")
    if shapes:
        dos_shapes(shapes, before, w)
    w("The whole sweep with 1201 faces (start-up: from the program's start to its timer's installation, "
      "loading the model and building the tables in software floating point, to the BIOS "
      "clock's 55 ms):")
    w("")
    w("| cycles (fixed) | frames | ticks | frames per second | one frame per retrace | start-up (ms) |")
    w("|---:|---:|---:|---:|---|---:|")
    for r in dos["runs"]:
        if "error" in r:
            w("| %d | - | - | - | %s | - |" % (r["cycles"], r["error"]))
        else:
            w("| %d | %d | %d | %.1f | %s | %s |" % (
                r["cycles"], r["frames"], r["ticks"], r["fps"], "yes" if r["every_retrace"] else "no",
                r.get("startup_ms", "-")))
    w("")
    if stages is None:
        return
    old = {x["stage"]: x["instructions"] for x in before["stages"]["stages"]} if before else {}
    w("### Instructions per frame by stage")
    w("")
    w("Measured by the stage-cost builds S3DST1.COM to S3DST%d.COM (`bench/dos_stages.cpp`, "
      "`bench/dos_stages.py`): the frame-counting build, counting 2100 ticks, with the frame "
      "loop's calls of one stage sent by the linker (`--wrap`) to a stand-in that runs the "
      "stage twice (where a second run repeats the same work and leaves the frame as it was) "
      "or skips it (where the rest of the frame does not depend on what it produced). A pass "
      "longer than a retrace starts the next at once, so a frame costs N x 1000 / fps "
      "instructions at cycles=fixed N, and a stage the difference from the plain build "
      "S3DST0.COM. Model %s at cycles=fixed %d; one frame more or less in a count moves a "
      "figure by about %.0f instructions: that is the table's step, so two stages showing "
      "the same figure differ by less than it, not necessarily by nothing. Port writes count "
      "with their bus time. A stage run "
      "twice is charged its call too, with the stand-in's own few instructions; a skipped "
      "one still costs the caller's side of its call, so the rest can come out a little "
      "below zero. The DOS build sums the face normals in the depth keys' loop, which loads "
      "the same corners, so there ComputeFaceDepths holds both and AccumulateFaceNormals is "
      "empty (the run that doubles the sums changes only its own pixels, not its count)." % (
          len(stages["stages"]), stages["model"], stages["cycles"],
          stages["frame"] / max(1, min(r["frames"] for r in stages["runs"]))))
    w("")
    w("| stage | measured by | before | after | after, share of the frame |")
    w("|---|---|---:|---:|---:|")
    for x in stages["stages"]:
        b = old.get(x["stage"])
        w("| %s | %s | %s | %d | %.0f %% |" % (
            x["stage"], DOS_STAGE_METHOD[x["stage"]], b if b is not None else "-", x["instructions"],
            100.0 * x["instructions"] / stages["frame"]))
    w("| the rest: frame loop, page flip, timer handler | difference | %s | %d | %.0f %% |" % (
        before["stages"]["rest"] if before else "-", stages["rest"], 100.0 * stages["rest"] / stages["frame"]))
    w("| whole frame | | %s | %d | 100 %% |" % (before["stages"]["frame"] if before else "-", stages["frame"]))
    w("")


def main():
    results, docs = sys.argv[1], sys.argv[2]
    stages, context = medians(os.path.join(results, "stages.json"))
    llvm, _ = medians(os.path.join(results, "peer-llvmpipe.json"))
    caller, _ = medians(os.path.join(results, "peer-llvmpipe-caller.json"))
    soft, _ = medians(os.path.join(results, "peer-softpipe.json"))
    models = sorted({k[1] for k in stages if k[1] is not None})
    faces = {m: int(stages[("BM_Pass", m)][1]) for m in models}
    floor = {m: stages[("BM_Floor", m)][0] for m in models}
    covered = {m: stages[("BM_Floor", m)][3].get("covered", 0) for m in models}
    lines = []
    w = lines.append
    w("# Performance")
    w("")
    w("Written by `bench/run` (do not edit by hand). Native figures: the program's "
      "modules on the virtual PC, Release build, medians of %s repetitions, on %s with %s CPUs at %s MHz. "
      "The virtual PC charges 1 ns per port access here, so that its own bookkeeping "
      "(a scan-out at every virtual retrace, the port log) stays out of the figures; "
      "every port access is still made." % (
          stages[("BM_Pass", models[0])][3].get("repetitions", "?"),
          context.get("host_name", "?"), context.get("num_cpus", "?"), context.get("mhz_per_cpu", "?")))
    w("")
    w("Models: UV spheres of the given face count (`bench/models.cpp`); the 1201-face one "
      "is at the capacity (801 vertices, 1201 faces). About half the faces face the viewer.")
    w("")
    w("## Stages, microseconds (median)")
    w("")
    w("| stage | " + " | ".join("%d faces" % faces[m] for m in models) + " |")
    w("|---|" + "---:|" * len(models))
    for key, title in STAGES:
        w("| %s | " % title + " | ".join(us(stages[(key, m)][0]) for m in models) + " |")
    w("| bytes covered by faces per frame | " + " | ".join("%.0f" % covered[m] for m in models) + " |")
    w("")
    w("## Each stage over the floor")
    w("")
    w("The floor is what a pass must write at the least: the draw page cleared in four "
      "planes (64000 bytes) and each byte the faces cover written once, by memset on the same "
      "virtual VGA memory.")
    w("")
    w("| stage | " + " | ".join("%d faces" % faces[m] for m in models) + " |")
    w("|---|" + "---:|" * len(models))
    for key, title in STAGES[:-1]:
        w("| %s | " % title + " | ".join("%.2f" % (stages[(key, m)][0] / floor[m]) for m in models) + " |")
    w("")
    if llvm:
        w("## The whole pass against the OSMesa peer")
        w("")
        w("The peer draws the same projected, shaded triangles of the same frames (the faces "
          "that pass the facing test, farthest first) into a 320x200 RGBA buffer, Gouraud-shaded, "
          "no depth test, with glClear, one glDrawArrays and glFinish per frame. Its time is "
          "drawing only; the pass also transforms, sorts and shades.")
        w("")
        w("llvmpipe with one thread (LP_NUM_THREADS=1) hands each frame to a rendering thread "
          "of its own and waits for it in glFinish, so its time includes that hand-over and "
          "moves with the host's scheduling; with LP_NUM_THREADS=0 it draws in the calling "
          "thread, its least time for the same work.")
        w("")
        w("| faces | pass (us) | llvmpipe, 1 thread (us) | llvmpipe / pass | llvmpipe, caller's thread (us) | "
          "caller's / pass | softpipe (us) | softpipe / pass |")
        w("|---:|---:|---:|---:|---:|---:|---:|---:|")
        for m in models:
            p = stages[("BM_Pass", m)][0]
            l = llvm.get(("BM_Peer", m), (0,))[0]
            c = caller.get(("BM_Peer", m), (0,))[0]
            s = soft.get(("BM_Peer", m), (0,))[0]
            w("| %d | %s | %s | %.1f | %s | %s | %s | %s |" % (
                faces[m], us(p), us(l), l / p, us(c) if c else "-", "%.1f" % (c / p) if c else "-",
                us(s) if s else "-", "%.1f" % (s / p) if s else "-"))
        w("")
        w("Renderers: %s; %s." % (llvm.get(("BM_Peer", models[-1]), ("", "", "?"))[2],
                                  soft.get(("BM_Peer", models[-1]), ("", "", "?"))[2]))
        w("")
    else:
        w("The OSMesa peer was not built (libosmesa6-dev missing).")
        w("")
    load = stages.get(("BM_LoadModel", None))
    if load:
        w("## Loading")
        w("")
        w("`LoadModel` on the file at the capacity (801 vertices, 1201 faces), through the "
          "virtual PC's DOS file services: %s us." % us(load[0]))
        w("")
    w("## Growth with the model")
    w("")
    w("![pass time against face count](performance.png)")
    w("")
    if len(models) > 1:
        a, b = models[0], models[-1]
        w("From %d to %d faces the pass grows %.1f times and the draw loop %.1f times, "
          "for %.1f times the faces." % (
              faces[a], faces[b], stages[("BM_Pass", b)][0] / stages[("BM_Pass", a)][0],
              stages[("BM_DrawLoop", b)][0] / stages[("BM_DrawLoop", a)][0], faces[b] / faces[a]))
        w("")
    status_path = os.path.join(results, "frame_hashes.status")
    if os.path.exists(status_path):
        status = open(status_path).read().strip()
        w("## Pixels")
        w("")
        w("The recorder's frame hashes of 600 frames of each benchmark model and of the bundled "
          "model, against `bench/frame_hashes.txt` (taken before any optimisation, and taken again "
          "when the timer model began to raise IRQ 0 on a control word, which shows every picture "
          "one retrace earlier): **%s**." % status)
        w("")
    history = os.path.join(os.path.dirname(os.path.abspath(__file__)), "optimisations.md")
    if os.path.exists(history):
        w(open(history).read().rstrip())
        w("")
    window = window_cpu(results)
    if window:
        w("## The window's CPU")
        w("")
        w("`tools/measure-cpu.sh`: spin3ds on the bundled model under Xvfb (no GPU), real-time pacing, "
          "CPU of the whole process and of the machine's thread over 10 s after start-up; fullscreen "
          "with openbox granting it. Without a GPU either renderer is recognised as drawing in "
          "software, and the picture goes straight into the window's surface.")
        w("")
        w("| renderer | size | process (% of a core) | machine thread (%) | scanned out | presented | "
          "dropped | shown twice | longest run of drops | path |")
        w("|---|---|---:|---:|---:|---:|---:|---:|---:|---|")
        for renderer, size, process, machine, st in window:
            w("| %s | %s | %.1f | %.1f | %s | %s | %s | %s | %s | %s |" % (
                renderer, size, process, machine, st.group(1), st.group(2), st.group(3), st.group(4),
                st.group(5), st.group(6)))
        w("")
    web = web_section(results, w)
    dos_section(results, w)
    if models:
        big = models[-1]
        p = stages[("BM_Pass", big)][0]
        w("## Against the goals")
        w("")
        w("- Whole pass, %d faces, over the floor: %.1f (goal at most 5, stretch 3): %s." % (
            faces[big], p / floor[big], "met" if p / floor[big] <= 5 else "not met"))
        if ("BM_Peer", big) in llvm:
            r = llvm[("BM_Peer", big)][0] / p
            w("- OSMesa llvmpipe (one thread) over the whole pass, %d faces: %.1f (goal at least 4): %s." % (
                faces[big], r, "met" if r >= 4 else "not met"))
        if ("BM_Peer", big) in caller:
            w("- OSMesa llvmpipe in the caller's thread over the whole pass, %d faces: %.1f." % (
                faces[big], caller[("BM_Peer", big)][0] / p))
        for renderer, size, process, machine, _ in window:
            goal = 15 if "window" in size else 30
            w("- The window, %s, %s: %.1f %% of a core (goal at most %d) and its machine thread %.1f %% "
              "(goal at most 5): %s." % (size, renderer, process, goal, machine,
                                        "met" if process <= goal and machine <= 5 else "not met"))
        if web:
            ratio = web["page_x1"]["cpu_percent"] / web["bare_x1"]["cpu_percent"]
            w("- The web page's CPU over a bare page's: %.2f (goal at most 1.3): %s." % (
                ratio, "met" if ratio <= 1.3 else "not met"))
            fps = web["page_x6"]["fps"]
            w("- The web page with the CPU throttled 6x: %.1f frames a second (goal 70): %s." % (
                fps, "met" if fps >= 69.5 else "not met"))
        w("")
    with open(os.path.join(docs, "performance.md"), "w") as f:
        f.write("\n".join(lines))

    data = os.path.join(results, "plot.dat")
    with open(data, "w") as f:
        for m in models:
            f.write("%d %f %f %f %f %f %f\n" % (
                faces[m], stages[("BM_Pass", m)][0] / 1e3, floor[m] / 1e3,
                stages[("BM_DrawLoop", m)][0] / 1e3,
                llvm.get(("BM_Peer", m), (float("nan"),))[0] / 1e3,
                soft.get(("BM_Peer", m), (float("nan"),))[0] / 1e3,
                caller.get(("BM_Peer", m), (float("nan"),))[0] / 1e3))
    plot = """set terminal pngcairo size 800,500
set output '%s'
set title 'spin3ds: time per frame against face count'
set xlabel 'faces'
set ylabel 'microseconds (log)'
set logscale y
set key left top
set grid
plot '%s' using 1:2 with linespoints title 'whole pass', \\
     '' using 1:4 with linespoints title 'draw loop', \\
     '' using 1:3 with linespoints title 'floor (memset)', \\
     '' using 1:5 with linespoints title 'OSMesa llvmpipe, 1 thread', \\
     '' using 1:7 with linespoints title 'OSMesa llvmpipe, caller thread', \\
     '' using 1:6 with linespoints title 'OSMesa softpipe'
""" % (os.path.join(docs, "performance.png"), data)
    subprocess.run(["gnuplot"], input=plot.encode(), check=True)


if __name__ == "__main__":
    main()
