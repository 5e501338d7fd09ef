#!/usr/bin/env python3
"""Tests of SPIN3DS.COM in DOSBox: the loader's messages and exit codes,
screenshots over a whole turn of the animation against the recorder's frames
of the same model, one by one in order, and what the program gives back (vectors 8 and 9, text mode, the BIOS clock's
rate) after Esc and after a divide error, checked by CHECKER.COM.

usage: dos_test.py messages|animation|faults COM_DIR RECORDER"""

import bisect
import hashlib
import json
import math
import os
import struct
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import dosbox  # noqa: E402

# --- 3DS fixtures ----------------------------------------------------------


def chunk(chunk_id, payload):
    return struct.pack("<HI", chunk_id, 6 + len(payload)) + payload


def mesh_file(vertices, faces):
    mesh = chunk(0x4110, struct.pack("<H", len(vertices)) +
                 b"".join(struct.pack("<fff", *v) for v in vertices))
    mesh += chunk(0x4120, struct.pack("<H", len(faces)) +
                  b"".join(struct.pack("<HHHH", a, b, c, 0) for a, b, c in faces))
    obj = chunk(0x4000, b"Model\0" + chunk(0x4100, mesh))
    return chunk(0x4D4D, chunk(0x3D3D, obj))


def sphere_mesh(rings=6, segments=10, radius=30.0, face_count=None):
    """A UV sphere: every kind of slope and shade, small enough to draw fast;
    its first faces repeated up to face_count if that is given."""
    vertices = [(0.0, 0.0, radius)]
    for r in range(1, rings):
        theta = math.pi * r / rings
        for s in range(segments):
            phi = 2 * math.pi * s / segments
            vertices.append((radius * math.sin(theta) * math.cos(phi),
                             radius * math.sin(theta) * math.sin(phi),
                             radius * math.cos(theta)))
    vertices.append((0.0, 0.0, -radius))
    bottom = len(vertices) - 1

    def ring(r, s):
        return 1 + (r - 1) * segments + s % segments
    faces = [(0, ring(1, s), ring(1, s + 1)) for s in range(segments)]
    for r in range(1, rings - 1):
        for s in range(segments):
            faces.append((ring(r, s), ring(r + 1, s), ring(r + 1, s + 1)))
            faces.append((ring(r, s), ring(r + 1, s + 1), ring(r, s + 1)))
    faces += [(bottom, ring(rings - 1, s + 1), ring(rings - 1, s)) for s in range(segments)]
    faces += faces[:(face_count or len(faces)) - len(faces)]
    return vertices, faces


def sphere(*args, **kwargs):
    return mesh_file(*sphere_mesh(*args, **kwargs))


def sphere_among_lines(side=9, spacing=15.0, face_capacity=1201):
    """The small sphere inside a lattice of side^3 points, and faces whose
    three corners lie on one line of the lattice (a point, the next but one
    along a direction and the one between), either way round, up to the face
    capacity, spread over the lattice: on the screen the facing test's two
    products come out equal, or one apart either way, in nearly every frame,
    and the lattice reaches over every border."""
    vertices, faces = sphere_mesh()
    half = (side - 1) / 2
    points = [(x, y, z) for x in range(side) for y in range(side) for z in range(side)]
    index = {p: len(vertices) + i for i, p in enumerate(points)}
    vertices += [tuple((c - half) * spacing for c in p) for p in points]
    directions = [(1, 0, 0), (0, 1, 0), (0, 0, 1), (1, 1, 0), (1, 0, 1), (0, 1, 1), (1, 1, 1),
                  (1, -1, 0), (1, 0, -1), (0, 1, -1), (1, 1, -1), (1, -1, 1), (-1, 1, 1)]
    for turn in range(3):  # each point in turn along another direction
        for i, p in enumerate(points):
            d = directions[(i + 5 * turn) % len(directions)]
            middle = tuple(p[k] + d[k] for k in range(3))
            end = tuple(p[k] + 2 * d[k] for k in range(3))
            if end in index and len(faces) < face_capacity:
                a, b, c = index[p], index[middle], index[end]
                faces.append((a, b, c) if len(faces) % 2 else (a, c, b))
    return mesh_file(vertices, faces)


TRIANGLE = [(0.0, 0.0, 0.0), (1.0, 0.0, 0.0), (0.0, 1.0, 0.0)]
# name, file contents (None: no file at all), the message (None: whatever the
# program prints natively, typically nothing)
LOADER_CASES = [
    ("TOOMANYV", mesh_file([(0.0, 0.0, float(i % 7)) for i in range(802)], [(0, 1, 2)]),
     "Too many coordinates. Increase ARRAY_MAXCOORDS constant."),
    ("TOOMANYF", mesh_file(TRIANGLE, [(0, 1, 2)] * 1202),
     "Too many faces. Increase ARRAY_MAXFACES constant."),
    ("TOOLARGE", mesh_file(TRIANGLE + [(80.20001, 0.0, 0.0)], [(0, 1, 2)]),
     "Coordinates too large for world. Increase DIVFACTOR constant."),
    ("MISSING", None, None),
    ("NOT3DS", b"\x3d\x3d\x06\x00\x00\x00", None),
    ("NOFACES", chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, b"A\0" + chunk(
        0x4100, chunk(0x4110, struct.pack("<H", 3) + b"\0" * 36))))), None),
    ("CUTSHORT", mesh_file(TRIANGLE, [(0, 1, 2)])[:40], None),
]


def native(recorder, model, frames=1, out_dir=None):
    """Runs the program on the virtual PC; returns its report."""
    with tempfile.TemporaryDirectory(prefix="spin3ds-native-") as work:
        if model is not None:
            with open(os.path.join(work, "OBJMODEL.3DS"), "wb") as f:
                f.write(model)
        args = [recorder, "--frames", str(frames), "--report", "report.json"]
        if out_dir:
            args += ["--out", out_dir]
        # 3: the program ended before its first frame, as on a bad model.
        run = subprocess.run(args, cwd=work, timeout=300, stdout=subprocess.DEVNULL)
        if run.returncode not in (0, 3):
            raise RuntimeError("the recorder failed with %d" % run.returncode)
        with open(os.path.join(work, "report.json")) as f:
            return json.load(f)


# --- checks ------------------------------------------------------------------

failures = []


def expect(ok, what):
    print(("ok    " if ok else "FAIL  ") + what)
    if not ok:
        failures.append(what)


def checker_report(session, tag):
    """CHECKER.COM's lines: "VECTOR 08 F000:FEA5", "MODE 03", "CLOCK 182"."""
    text = (session.output(tag) or b"").decode("ascii", "replace")
    return dict(line.rsplit(" ", 1) for line in text.splitlines() if " " in line)


def expect_given_back(session, before, after, what):
    """The vectors as before the program, text mode, the clock at ~18.2/s."""
    b, a = checker_report(session, before), checker_report(session, after)
    for vector in ("VECTOR 08", "VECTOR 09"):
        expect(vector in b and a.get(vector) == b[vector],
               "%s: %s given back (%s, was %s)" % (what, vector, a.get(vector), b.get(vector)))
    expect(a.get("MODE") == "03", "%s: text mode 3 (mode %s)" % (what, a.get("MODE")))
    rate = int(a.get("CLOCK", "0"))
    expect(180 <= rate <= 184, "%s: BIOS clock at %.1f ticks/s" % (what, rate / 10))


def test_messages(com_dir, recorder):
    with dosbox.Session() as session:
        session.copy(os.path.join(com_dir, "SPIN3DS.COM"), "SPIN3DS.COM")
        for name, data, _ in LOADER_CASES:
            if data is not None:
                session.write(name + ".3DS", data)
                session.command("copy %s.3DS OBJMODEL.3DS > NUL" % name)
            else:
                session.command("if exist OBJMODEL.3DS del OBJMODEL.3DS")
            session.run("SPIN3DS.COM", name)
        session.start()
        expect(session.wait(120), "DOSBox ran the loader cases and left")
        for name, data, message in LOADER_CASES:
            report = native(recorder, data)
            wanted = report["stdout"].encode("latin-1")
            if message is not None:
                expect(wanted == (message + "\r\n").encode(),
                       "%s: native program prints the message" % name)
            got = session.output(name)
            expect(got == wanted, "%s: output %r (native %r)" % (name, got, wanted))
            code = session.exit_code(name)
            expect(code == 0 and report["exit_code"] == 0,
                   "%s: exit code %s (native %s)" % (name, code, report["exit_code"]))


def animation_models():
    """The models whose DOS frames must equal the recorder's: a small sphere,
    one at the capacity reaching over every border of the screen, the sphere
    among faces whose corners lie on a line, and the bundled model."""
    here = os.path.dirname(os.path.abspath(__file__))
    with open(os.path.join(here, "..", "..", "models", "default", "OBJMODEL.3DS"), "rb") as f:
        bundled = f.read()
    return [("small sphere", sphere()), ("sphere over the borders", sphere(24, 26, 78.0, 1201)),
            ("sphere among faces on lines", sphere_among_lines()), ("bundled model", bundled)]


def animation_screen(session, window, timeout=60):
    """The DAC levels of the first screenshot of the animation: the title
    names the program from its start, and until its first frame the screen
    is in text mode (a capture of another size) or blank."""
    deadline = time.time() + timeout
    while True:
        try:
            screen = dosbox.dac_levels(dosbox.read_rgb([session.screenshot(window)])[0])
            if screen != bytes(len(screen)) or time.time() > deadline:
                return screen
        except ValueError:
            if time.time() > deadline:
                raise


# The DOS program's frames must be the recorder's, one by one: screenshots
# until they span more than a whole turn of the angles (512 frames), each
# equal to a recorder frame no earlier than the one the last matched. The
# recorder runs far past where that many screenshots reach on a slow host.
TURN = 512
LEAST_SCREENSHOTS = 48
RECORDED_FRAMES = 2000


def digest(screen):
    return hashlib.sha256(screen).digest()


def recorded_frames(recorder, model, count=RECORDED_FRAMES):
    """For each picture among the recorder's first count frames of model (a
    digest of its DAC levels), the numbers of the frames that show it."""
    frames = {}
    with tempfile.TemporaryDirectory(prefix="spin3ds-frames-") as out:
        native(recorder, model, frames=count, out_dir=out)
        paths = sorted(os.path.join(out, n) for n in os.listdir(out))
        for start in range(0, len(paths), 200):
            for i, rgb in enumerate(dosbox.read_rgb(paths[start:start + 200])):
                frames.setdefault(digest(dosbox.dac_levels(rgb)), []).append(start + i + 1)
    return frames


def frame_from(frames, screen, first):
    """The first recorder frame from number first on that shows screen."""
    numbers = frames.get(digest(screen), [])
    i = bisect.bisect_left(numbers, first)
    return numbers[i] if i < len(numbers) else None


def test_animation(com_dir, recorder):
    for name, model in animation_models():
        test_animation_of(com_dir, recorder, name, model)


def test_animation_of(com_dir, recorder, label, model):
    frames = recorded_frames(recorder, model)
    with dosbox.Session(display=True) as session:
        for name in ("SPIN3DS.COM", "CHECKER.COM"):
            session.copy(os.path.join(com_dir, name), name)
        session.write("OBJMODEL.3DS", model)
        session.command("CHECKER.COM > BEFORE.OUT")
        session.run("SPIN3DS.COM", "SPIN")
        session.command("CHECKER.COM > AFTER.OUT")
        session.start()
        window = session.wait_for_title("SPIN3DS")
        screen = animation_screen(session, window)
        expect(screen != bytes(len(screen)), "%s: screenshot is not blank" % label)
        matched, deadline = [], time.time() + 180
        while True:
            frame = frame_from(frames, screen, matched[-1] if matched else 1)
            if frame is None:
                earlier = frames.get(digest(screen))
                expect(False, "%s: screenshot %d equals no recorder frame from %d on%s" % (
                    label, len(matched) + 1, matched[-1] if matched else 1,
                    " (only frames %s)" % earlier[:5] if earlier else ""))
                break
            matched.append(frame)
            if len(matched) >= LEAST_SCREENSHOTS and frame - matched[0] >= TURN:
                break
            if time.time() > deadline:
                break
            screen = dosbox.dac_levels(dosbox.read_rgb([session.screenshot(window)])[0])
        expect(len(matched) >= LEAST_SCREENSHOTS and matched[-1] - matched[0] >= TURN,
               "%s: %d screenshots equal recorder frames in order, %d to %d" % (
                   label, len(matched), matched[0] if matched else 0,
                   matched[-1] if matched else 0))
        ended = session.press_until(window, "Escape", lambda: session.dosbox.poll() is not None)
        expect(ended and session.wait(60), "%s: Esc released ends the program" % label)
        expect(session.output("SPIN") == b"", "%s: nothing printed" % label)
        expect(session.exit_code("SPIN") == 0, "%s: exit code %s" % (label, session.exit_code("SPIN")))
        expect_given_back(session, "BEFORE", "AFTER", "%s, after Esc" % label)


def test_faults(com_dir, model_builder=sphere):
    """Test builds that divide by zero mid-animation, in the foreground and
    inside the timer handler before its end-of-interrupt; a third reports the
    deepest use of its stacks."""
    with dosbox.Session() as session:
        for name in ("CHECKER.COM", "S3DFAULT.COM", "S3DFIRQ.COM", "S3DSTACK.COM"):
            session.copy(os.path.join(com_dir, name), name)
        session.write("OBJMODEL.3DS", model_builder())
        session.command("CHECKER.COM > BEFORE.OUT")
        runs = (("S3DFAULT", 200), ("S3DFIRQ", 200), ("S3DSTACK", 0))
        for n, (program, _) in enumerate(runs):
            session.run(program + ".COM", program)
            session.command("CHECKER.COM > AFTER%d.OUT" % n)  # names stay 8.3
        session.start()
        expect(session.wait(120), "DOSBox ran the test builds and left")
        for n, (program, code) in enumerate(runs):
            expect(session.exit_code(program) == code,
                   "%s: exit code %s" % (program, session.exit_code(program)))
            expect_given_back(session, "BEFORE", "AFTER%d" % n, program)
        stack = (session.output("S3DSTACK") or b"").decode().split()
        print("      " + " ".join(stack))
        used = dict(zip(stack[1::2], stack[2::2]))
        expect("MAIN" in used and int(used["MAIN"]) < int(used["OF"]),
               "foreground stack within its room")


def main():
    kind = sys.argv[1]
    # The runs take place in folders of their own: paths given relative to here.
    com_dir, recorder = (os.path.abspath(p) for p in sys.argv[2:4])
    if kind == "messages":
        test_messages(com_dir, recorder)
    elif kind == "animation":
        test_animation(com_dir, recorder)
    elif kind == "faults":
        test_faults(com_dir)
    else:
        raise SystemExit(__doc__)
    if failures:
        print("%d check(s) failed" % len(failures))
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
