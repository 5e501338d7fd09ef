"""A DOSBox session for tests of the genuine DOS build.

Mounts a fresh folder as C:, runs a batch file from the autoexec and exits;
programs run with their output redirected to files and their exit codes
written through an errorlevel ladder. With a display, DOSBox runs under a
private Xvfb so that keys can be typed with xdotool and screenshots taken with
DOSBox's capture hotkey. Every process started here is ended by its PID."""

import os
import shutil
import signal
import subprocess
import tempfile
import time

CONF = """[sdl]
output=surface
[render]
frameskip=0
aspect=false
scaler=none
[cpu]
core=normal
cycles=fixed {cycles}
[mixer]
nosound=true
[speaker]
pcspeaker=false
[dosbox]
captures={captures}
[autoexec]
mount c "{drive}"
c:
RUN.BAT
"""

# Sets EL to the errorlevel: each line whose level is reached overwrites it.
# A redirection on an IF line would truncate its file even when false, so the
# value is written once, by the caller.
ERRLVL = "\r\n".join(["@echo off", "set EL=0"] +
                     ["if errorlevel %d set EL=%d" % (n, n) for n in range(1, 256)]) + "\r\n"


class Session:
    def __init__(self, display=False, cycles=60000):
        self.root = tempfile.mkdtemp(prefix="spin3ds-dosbox-")
        self.drive = os.path.join(self.root, "c")
        self.captures = os.path.join(self.root, "capture")
        self.home = os.path.join(self.root, "home")
        for d in (self.drive, self.captures, self.home):
            os.mkdir(d)
        self.display = display
        self.cycles = cycles
        self.lines = ["@echo off"]
        self.xvfb = self.dosbox = None
        self.env = dict(os.environ, HOME=self.home)
        self.write("ERRLVL.BAT", ERRLVL.encode())

    # --- the C: drive and the batch file --------------------------------
    def copy(self, source, name):
        shutil.copyfile(source, os.path.join(self.drive, name))

    def write(self, name, data):
        with open(os.path.join(self.drive, name), "wb") as f:
            f.write(data)

    def read(self, name):
        path = os.path.join(self.drive, name)
        if not os.path.exists(path):
            return None
        with open(path, "rb") as f:
            return f.read()

    def command(self, line):
        self.lines.append(line)

    def run(self, program, tag):
        """Runs program with output to <tag>.OUT and exit code in <tag>.EL."""
        self.command("%s > %s.OUT" % (program, tag))
        self.command("call ERRLVL.BAT")
        self.command("echo %%EL%% > %s.EL" % tag)

    def output(self, tag):
        return self.read(tag + ".OUT")

    def exit_code(self, tag):
        text = self.read(tag + ".EL")
        return int(text.strip()) if text and text.strip().isdigit() else None

    # --- processes --------------------------------------------------------
    def start(self):
        self.command("exit")
        self.write("RUN.BAT", ("\r\n".join(self.lines) + "\r\n").encode())
        conf = os.path.join(self.root, "dosbox.conf")
        with open(conf, "w") as f:
            f.write(CONF.format(cycles=self.cycles, captures=self.captures,
                                drive=self.drive))
        if self.display:
            self.env["DISPLAY"] = self._start_xvfb()
        else:
            self.env["SDL_VIDEODRIVER"] = "dummy"
        self.log = open(os.path.join(self.root, "dosbox.log"), "wb")
        self.dosbox = subprocess.Popen(["dosbox", "-conf", conf, "-noconsole"],
                                       env=self.env, stdout=self.log,
                                       stderr=subprocess.STDOUT, cwd=self.root)

    def _start_xvfb(self):
        # Xvfb picks a free display itself and writes its number to the pipe.
        # -noreset: DOSBox's SDL opens the display, closes it and opens it
        # again, and a server that resets when its last client leaves can
        # refuse the second open.
        for attempt in range(3):
            read_end, write_end = os.pipe()
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-noreset", "-nolisten", "tcp",
                 "-screen", "0", "800x600x24"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL,
                stderr=subprocess.DEVNULL)
            os.close(write_end)
            number = b""
            deadline = time.time() + 10
            while time.time() < deadline and not number.endswith(b"\n"):
                chunk = os.read(read_end, 16)
                if not chunk:
                    break
                number += chunk
            os.close(read_end)
            if number.strip().isdigit():
                return ":" + number.strip().decode()
            self._end(self.xvfb)
        raise RuntimeError("Xvfb did not start")

    def wait(self, timeout=60):
        """Waits for DOSBox to leave through the batch file's EXIT."""
        try:
            self.dosbox.wait(timeout)
            return True
        except subprocess.TimeoutExpired:
            return False

    def close(self):
        for p in (self.dosbox, self.xvfb):
            self._end(p)
        if getattr(self, "log", None):
            self.log.close()
        if os.environ.get("SPIN3DS_KEEP_DOSBOX"):
            print("session kept in", self.root)
        else:
            shutil.rmtree(self.root, ignore_errors=True)

    @staticmethod
    def _end(process):
        if process is None or process.poll() is not None:
            return
        process.send_signal(signal.SIGTERM)
        try:
            process.wait(5)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()

    # --- the window -------------------------------------------------------
    def xdotool(self, *args):
        return subprocess.run(["xdotool"] + list(args), env=self.env,
                              capture_output=True, text=True, timeout=20).stdout

    def wait_for_title(self, text, timeout=60):
        """Waits until the DOSBox window's title names text (the running
        program); returns the window id."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            for window in self.xdotool("search", "--name", "DOSBox").split():
                if text in self.xdotool("getwindowname", window):
                    return window
            if self.dosbox.poll() is not None:
                break
            time.sleep(0.1)
        self.log.flush()
        with open(self.log.name, "rb") as f:
            tail = f.read()[-600:].decode("ascii", "replace")
        raise RuntimeError("DOSBox never showed %s (%s); its log ends:\n%s" % (
            text, "it ended with %s" % self.dosbox.returncode if self.dosbox.poll() is not None
            else "still running", tail))

    def key(self, window, keys):
        self.xdotool("windowfocus", window)
        self.xdotool("keydown", keys)
        time.sleep(0.1)
        self.xdotool("keyup", keys)

    def press_until(self, window, keys, done, timeout=60, again=5):
        """Presses keys, and again every few seconds while done() is false: on
        a busy host a key sent before the window has the focus is lost.
        Returns done()'s last answer."""
        deadline = time.time() + timeout
        while time.time() < deadline:
            self.key(window, keys)
            retry = min(deadline, time.time() + again)
            while time.time() < retry:
                result = done()
                if result:
                    return result
                time.sleep(0.1)
        return done()

    def screenshot(self, window, timeout=60):
        """Presses the capture hotkey and returns the new PNG's path once
        DOSBox has written all of it."""
        before = set(os.listdir(self.captures))

        def new_capture():
            for name in sorted(os.listdir(self.captures)):
                path = os.path.join(self.captures, name)
                if name.endswith(".png") and name not in before and _written(path):
                    return path
            return None
        path = self.press_until(window, "ctrl+F5", new_capture, timeout)
        if not path:
            raise RuntimeError("no screenshot appeared")
        return path

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# Every PNG file ends with this empty IEND chunk.
PNG_END = b"\0\0\0\0IEND\xaeB`\x82"


def _written(png):
    """Whether the PNG file has been written to its end."""
    with open(png, "rb") as f:
        f.seek(0, os.SEEK_END)
        if f.tell() < len(PNG_END):
            return False
        f.seek(-len(PNG_END), os.SEEK_END)
        return f.read() == PNG_END


def read_rgb(paths, width=320, height=200):
    """Decodes PNG files, paletted or not, to one RGB byte string each."""
    out = subprocess.run(["convert"] + list(paths) + ["-depth", "8", "rgb:-"],
                         check=True, capture_output=True).stdout
    size = width * height * 3
    if len(out) != size * len(paths):
        raise ValueError("expected %d images of %dx%d" % (len(paths), width, height))
    return [out[i * size:(i + 1) * size] for i in range(len(paths))]


def dac_levels(rgb):
    """The 6-bit DAC levels behind 8-bit colours: both DOSBox's (v << 2 |
    v >> 4) and a scaled 255 / 63 expansion keep v in the top six bits."""
    return bytes(v >> 2 for v in rgb)
