#!/usr/bin/env python3
"""The DOS bundle as a user gets it: the zip holds the program, the model, a
DOSBox configuration and a README with 8.3 names and DOS line endings; the
configuration, run by DOSBox in the unzipped folder with the frame-counting
build in the program's place, mounts the folder, starts the program and
gives it the cycles for one frame per retrace; README.md states those
cycles.

usage: bundle_test.py ZIP S3DFPS.COM README.md"""

import os
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile

NAMES = ["SPIN3DS.COM", "OBJMODEL.3DS", "DOSBOX.CONF", "README.TXT"]
PATIENCE = 300  # seconds: about 7 s of emulated time, on a busy host


def fail(message):
    print("FAIL  " + message)
    sys.exit(1)


def main():
    zip_path, fps_com, readme_md = sys.argv[1:4]
    work = tempfile.mkdtemp(prefix="spin3ds-bundle-")
    try:
        with zipfile.ZipFile(zip_path) as z:
            if z.namelist() != NAMES:
                fail("the zip holds %s, not %s" % (z.namelist(), NAMES))
            folder = os.path.join(work, "SPIN3DS")
            z.extractall(folder)
        for name in ("DOSBOX.CONF", "README.TXT"):
            with open(os.path.join(folder, name), "rb") as f:
                text = f.read()
            if text.count(b"\n") == 0 or text.count(b"\n") != text.count(b"\r\n"):
                fail("%s has lines that do not end in CR LF" % name)
        with open(os.path.join(folder, "DOSBOX.CONF"), "rb") as f:
            m = re.search(rb"^cycles=fixed (\d+)\r$", f.read(), re.M)
        if not m:
            fail("DOSBOX.CONF sets no fixed cycles")
        cycles = m.group(1).decode()
        with open(readme_md) as f:
            if "cycles=fixed %s" % cycles not in f.read():
                fail("README.md does not state the bundle's cycles=fixed %s" % cycles)

        shutil.copyfile(fps_com, os.path.join(folder, "SPIN3DS.COM"))
        home = os.path.join(work, "home")
        os.mkdir(home)
        env = dict(os.environ, HOME=home, SDL_VIDEODRIVER="dummy")
        with open(os.path.join(work, "dosbox.log"), "wb") as log:
            dosbox = subprocess.Popen(["dosbox", "-conf", "DOSBOX.CONF", "-noconsole", "-c", "exit"],
                                      cwd=folder, env=env, stdout=log, stderr=subprocess.STDOUT)
            try:
                dosbox.wait(PATIENCE)
            except subprocess.TimeoutExpired:
                dosbox.kill()
                dosbox.wait()
                fail("DOSBox did not finish within %d s" % PATIENCE)
        result = os.path.join(folder, "S3DFPS.TXT")
        text = open(result).read() if os.path.exists(result) else ""
        m = re.search(r"FRAMES (\d+) TICKS (\d+)", text)
        if not m:
            fail("the program counted nothing (S3DFPS.TXT: %r)" % text)
        frames, ticks = int(m.group(1)), int(m.group(2))
        if ticks == 0 or frames != ticks:
            fail("at cycles=fixed %s: %d frames in %d retraces" % (cycles, frames, ticks))
        print("ok    cycles=fixed %s from the bundle's DOSBOX.CONF: %d frames in %d retraces (70 fps)" %
              (cycles, frames, ticks))
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
