#!/usr/bin/env python3
# The web page in headless Chromium, driven through its DevTools protocol:
# frames equal to the recorder's, also at the page's own pace with the CPU
# throttled, Esc ending the program, the loader's messages for bad files, a
# screenshot that shows the model, the page's own controls, fullscreen and a
# recorded clip, the keyboard alone and the accessibility tree, the layout at
# several sizes, the conversion of picked and dropped mesh files and what it
# says when it cannot run, the page offline, and the size of the first load.
# Usage: web_test.py build BUILD_DIR | CASE BUILD_DIR RECORDER MODELGEN
import base64
import fcntl
import http.server
import gzip
import json
import os
import random
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import zlib

SKIP = 77
SOURCE_DIR = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
DEFAULT_MODEL = os.path.join(SOURCE_DIR, 'models', 'default', 'OBJMODEL.3DS')
REAL_MODELS = os.path.join(os.path.dirname(SOURCE_DIR), 'shared', 'models', 'real')
# Generous: the machines that run the tests are shared and busy.
DEADLINE_S = 120


def chromium():
    return shutil.which('chromium') or shutil.which('chromium-browser')


def chunk(chunk_id, payload=b''):
    return struct.pack('<HI', chunk_id, 6 + len(payload)) + payload


def mesh_file(vertices, faces):
    """A 3DS file with one object holding one triangle mesh."""
    points = struct.pack('<H', len(vertices)) + b''.join(struct.pack('<3f', *v) for v in vertices)
    corners = struct.pack('<H', len(faces)) + b''.join(struct.pack('<4H', *f, 0) for f in faces)
    mesh = chunk(0x4100, chunk(0x4110, points) + chunk(0x4120, corners))
    return chunk(0x4D4D, chunk(0x3D3D, chunk(0x4000, b'Fixture\0' + mesh)))


TRIANGLE = [(0, 0, 0), (10, 0, 0), (0, 10, 0)]


def bad_files():
    with open(DEFAULT_MODEL, 'rb') as f:
        good = f.read()
    return {
        'empty.3ds': b'',
        'not3ds.3ds': b'This is a text, not a model.\n',
        'nomesh.3ds': chunk(0x4D4D, chunk(0x3D3D)),
        'cut.3ds': good[:len(good) // 2],
        'coords.3ds': mesh_file([(0, 0, 0)] * 802, [(0, 1, 2)]),
        'faces.3ds': mesh_file(TRIANGLE, [(0, 1, 2)] * 1202),
        'large.3ds': mesh_file([(0, 0, 0), (1000, 0, 0), (0, 10, 0)], [(0, 1, 2)]),
        'vertex.3ds': mesh_file(TRIANGLE, [(0, 1, 5)]),
    }


def modelgen_file(modelgen, command, segments, rings, radius, extension):
    """A sphere's file written by the model generator, in the format that
    extension names; reversed-sphere winds every face the other way."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, 'model' + extension)
        subprocess.run([modelgen, command, str(segments), str(rings), str(radius), path], check=True,
                       stdout=subprocess.DEVNULL)
        with open(path, 'rb') as f:
            return f.read()


def gltf_with_bin(gltf, name, node=None):
    """A glTF file with its inline buffer moved to a .bin file beside it, and
    its one node replaced by node if given."""
    scene = json.loads(gltf)
    if node:
        scene['nodes'] = [node]
    buffer = scene['buffers'][0]
    data = base64.b64decode(buffer['uri'].split(',', 1)[1])
    buffer['uri'] = name + '.bin'
    return {name + '.gltf': json.dumps(scene).encode(), name + '.bin': data}


def model_files(modelgen):
    """Sets of files to pick, each named by its first file, all over the
    program's limits (1162 vertices, 2320 faces), one of them beyond its
    coordinate range, with whether each one's faces point inward."""
    inward = {}
    for command in ('sphere', 'reversed-sphere'):
        vertices, faces = read_mesh(modelgen_file(modelgen, command, 40, 30, 1, '.3ds'))
        inward[command] = signed_volume(vertices, faces) < 0
    obj = modelgen_file(modelgen, 'sphere', 40, 30, 1, '.obj')
    return [
        ({'ball.obj': b'mtllib ball.mtl\nusemtl ball\n' + obj, 'ball.mtl': b'newmtl ball\nKd 0 1 0\n'},
         inward['sphere']),
        ({'reversed.stl': modelgen_file(modelgen, 'reversed-sphere', 40, 30, 1, '.stl')},
         inward['reversed-sphere']),
        # Placed by a mirroring node: the placement must not turn the faces.
        (gltf_with_bin(modelgen_file(modelgen, 'sphere', 40, 30, 1, '.gltf'), 'placed',
                       {'mesh': 0, 'translation': [5, 0, 0], 'scale': [2, 1, -1]}), inward['sphere']),
        ({'too_big.3ds': modelgen_file(modelgen, 'sphere', 40, 30, 500, '.3ds')}, inward['sphere']),
    ]


def record(recorder, model_path, frames, frame_dir=None):
    """The recorder's report for a model (None: no file), with its frames as
    PNG files in frame_dir if given."""
    with tempfile.TemporaryDirectory() as folder:
        if model_path:
            shutil.copy(model_path, os.path.join(folder, 'OBJMODEL.3DS'))
        report = os.path.join(folder, 'report.json')
        out = ['--out', frame_dir] if frame_dir else []
        # 3: the program ended before its first frame, as on a bad file.
        run = subprocess.run([recorder, '--frames', str(frames), '--report', report] + out,
                             cwd=folder, stdout=subprocess.DEVNULL)
        check(run.returncode in (0, 3), 'the recorder failed with %d' % run.returncode)
        with open(report) as f:
            return json.load(f)


def pixels(png):
    """The RGB24 pixels of a PNG file's bytes."""
    return subprocess.run(['convert', 'png:-', '-depth', '8', 'rgb:-'], input=png,
                          stdout=subprocess.PIPE, check=True).stdout


def wait_for_file(path):
    deadline = time.monotonic() + DEADLINE_S
    while not os.path.exists(path):
        if time.monotonic() > deadline:
            raise AssertionError('timed out waiting for ' + path)
        time.sleep(0.05)
    with open(path, 'rb') as f:
        return f.read()


class Server:
    """The site and the fixtures, served on a free port of 127.0.0.1."""

    def __init__(self, site, fixtures, headers=None):
        self.folder = tempfile.mkdtemp(prefix='spin3ds-web-')
        for name in os.listdir(site):
            shutil.copy(os.path.join(site, name), self.folder)
        for name, data in fixtures.items():
            with open(os.path.join(self.folder, name), 'wb') as f:
                f.write(data)
        folder = self.folder
        # What the page asked for and did not get.
        self.missing = missing = []

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def end_headers(self):
                for name, value in (headers or {}).items():
                    self.send_header(name, value)
                super().end_headers()

            def send_error(self, code, *args, **kwargs):
                missing.append('%d %s' % (code, self.path))
                super().send_error(code, *args, **kwargs)

            def log_message(self, *args):
                pass

        class Quiet(http.server.ThreadingHTTPServer):
            def handle_error(self, request, client_address):
                # A worker ended while it fetched breaks the connection.
                if not isinstance(sys.exc_info()[1], ConnectionError):
                    super().handle_error(request, client_address)

        self.httpd = Quiet(('127.0.0.1', 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = 'http://127.0.0.1:%d/' % self.httpd.server_address[1]

    def stop(self):
        """No more answers: the page is offline."""
        if self.httpd:
            self.httpd.shutdown()
            self.httpd.server_close()
            self.httpd = None

    def close(self):
        self.stop()
        shutil.rmtree(self.folder)


class Browser:
    """Headless Chromium with one page, spoken to over its DevTools pipe."""

    def __init__(self):
        self.profile = tempfile.mkdtemp(prefix='spin3ds-chromium-')
        to_browser, self.commands = os.pipe()
        self.replies, from_browser = os.pipe()
        args = [chromium(), '--headless', '--disable-gpu', '--disable-background-networking',
                '--disable-component-update', '--disable-sync', '--no-first-run',
                '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
                '--force-color-profile=srgb', '--window-size=800,600',
                '--user-data-dir=' + self.profile, '--remote-debugging-pipe']
        if os.geteuid() == 0:
            args.append('--no-sandbox')

        def pipes_at_3_and_4():
            # Moved out of the way first, as either may already be 3 or 4.
            reads, writes = (fcntl.fcntl(fd, fcntl.F_DUPFD, 10) for fd in (to_browser, from_browser))
            os.dup2(reads, 3)
            os.dup2(writes, 4)

        self.process = subprocess.Popen(args, pass_fds=(3, 4),
                                        preexec_fn=pipes_at_3_and_4,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(to_browser)
        os.close(from_browser)
        self.buffer = b''
        self.next_id = 0
        self.events = []  # the protocol's events heard while waiting for replies
        target = self.call('Target.createTarget', url='about:blank')['targetId']
        self.session = self.call('Target.attachToTarget', targetId=target, flatten=True)['sessionId']

    def call(self, method, session=None, **params):
        self.next_id += 1
        message = {'id': self.next_id, 'method': method, 'params': params}
        if session or (method.split('.')[0] not in ('Target', 'Browser')):
            message['sessionId'] = session or self.session
        os.write(self.commands, json.dumps(message).encode() + b'\0')
        while True:
            while b'\0' not in self.buffer:
                data = os.read(self.replies, 1 << 16)
                if not data:
                    raise RuntimeError('chromium closed its pipe')
                self.buffer += data
            text, self.buffer = self.buffer.split(b'\0', 1)
            reply = json.loads(text)
            if 'method' in reply:
                self.events.append(reply)
            if reply.get('id') == self.next_id:
                if 'error' in reply:
                    raise RuntimeError('%s: %s' % (method, reply['error']))
                return reply['result']

    def eval(self, expression):
        result = self.call('Runtime.evaluate', expression=expression, returnByValue=True)
        if 'exceptionDetails' in result:
            raise RuntimeError('%s: %s' % (expression, result['exceptionDetails']))
        return result['result'].get('value')

    def open(self, url):
        self.call('Page.navigate', url=url)

    def wait_for(self, expression, what):
        """The value of expression once it is true, polled until the deadline."""
        deadline = time.monotonic() + DEADLINE_S
        while time.monotonic() < deadline:
            try:
                value = self.eval(expression)
            except RuntimeError:
                value = None  # the page is still loading
            if value:
                return value
            time.sleep(0.05)
        raise AssertionError('timed out waiting for ' + what)

    def page_state(self):
        return self.eval('''({state: document.body.dataset.state, run: document.body.dataset.run,
            frames: +document.body.dataset.frames, hash: document.body.dataset.hash || null,
            text: document.getElementById('text').textContent,
            report: document.getElementById('report').textContent})''')

    def key(self, kind, code, key, key_code, modifiers=0, text=None):
        extra = {'text': text} if text else {}
        self.call('Input.dispatchKeyEvent', type=kind, code=code, key=key,
                  windowsVirtualKeyCode=key_code, modifiers=modifiers, **extra)

    def press(self, code, key, key_code, modifiers=0, text=None):
        self.key('keyDown', code, key, key_code, modifiers, text)
        self.key('keyUp', code, key, key_code, modifiers)

    def focused(self):
        return self.eval('document.activeElement.id')

    def accessible(self):
        """The accessibility tree's nodes that are not ignored, as (role,
        name, properties)."""
        nodes = self.call('Accessibility.getFullAXTree')['nodes']
        return [(n.get('role', {}).get('value'), n.get('name', {}).get('value', ''),
                 {p['name']: p['value'].get('value') for p in n.get('properties', [])})
                for n in nodes if not n.get('ignored')]

    def esc(self):
        self.key('keyDown', 'Escape', 'Escape', 27)
        self.key('keyUp', 'Escape', 'Escape', 27)

    def box(self, selector):
        return self.eval('(() => { const r = document.querySelector(%s).getBoundingClientRect();'
                         ' return [r.x, r.y, r.width, r.height]; })()' % json.dumps(selector))

    def click(self, selector):
        """A mouse click in the middle of the element, as a person's: it
        moves the focus as a real click does."""
        x, y, width, height = self.box(selector)
        for kind in ('mousePressed', 'mouseReleased'):
            self.call('Input.dispatchMouseEvent', type=kind, x=x + width / 2, y=y + height / 2,
                      button='left', clickCount=1)

    def close(self):
        self.process.kill()
        self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


def ended_run(browser, after_run=None):
    """Waits for a run other than after_run to end and returns the page's state."""
    browser.wait_for('document.body.dataset.state === "ended" && document.body.dataset.run !== %s'
                     % json.dumps(after_run), 'the run to end')
    return browser.page_state()


def report_fields(report):
    """The ending report's lines: its exit code, and each 'what: yes|no'."""
    lines = report.splitlines()
    words = 'The program ended with exit code '
    fields = {'exit code': lines[0][len(words):-1] if lines[0].startswith(words) else lines[0]}
    fields.update(line.rsplit(': ', 1) for line in lines[1:])
    return fields


failures = []


def check(condition, message):
    if not condition:
        failures.append(message)
        print('FAIL: ' + message)


def test_hashes(browser, server, recorder, models):
    # Frame hashes in the deterministic clock equal the recorder's, at a few
    # frame counts: the first frames and later ones where the model has turned.
    for name, path, frames in models:
        expected = record(recorder, path, frames)
        browser.open('%s?frames=%d&model=%s' % (server.url, frames, name))
        state = ended_run(browser)
        want = '%d %s' % (frames, expected['frame_hashes'][frames - 1])
        check(state['hash'] == want, '%s: page shows hash %s, the recorder %s' % (name, state['hash'], want))
        check(state['text'] == expected['stdout'], '%s: text %r' % (name, state['text']))


# Before the page's own scripts: each frame put on the canvas is hashed as
# the recorder hashes it (FNV-1a 64 of RGB24), and the page's timers counted.
WATCH_FRAMES = '''
window.drawnHashes = [];
window.timersSet = 0;
const put = CanvasRenderingContext2D.prototype.putImageData;
CanvasRenderingContext2D.prototype.putImageData = function(image, ...rest) {
  let h = 0xcbf29ce484222325n;
  const d = image.data;
  for (let i = 0; i < d.length; i++) {
    if ((i & 3) === 3) continue;
    h = BigInt.asUintN(64, (h ^ BigInt(d[i])) * 0x100000001b3n);
  }
  drawnHashes.push(h.toString(16).padStart(16, '0'));
  return put.call(this, image, ...rest);
};
const setTimer = window.setTimeout;
window.setTimeout = function(...args) { timersSet++; return setTimer.apply(window, args); };
'''


def test_pace(browser, server, recorder):
    # Running at its own pace, with the CPU throttled 6x, the page draws the
    # recorder's frames, every one of them in order, and sleeps about once
    # a frame rather than at every halt of the program.
    frames = 60
    expected = record(recorder, DEFAULT_MODEL, frames)['frame_hashes']
    browser.call('Page.enable')
    browser.call('Page.addScriptToEvaluateOnNewDocument', source=WATCH_FRAMES)
    browser.call('Emulation.setCPUThrottlingRate', rate=6)
    browser.open(server.url)
    browser.wait_for('drawnHashes.length >= %d' % frames, '%d frames' % frames)
    drawn = browser.eval('drawnHashes.slice(0, %d)' % frames)
    first_wrong = next((i for i, (a, b) in enumerate(zip(drawn, expected)) if a != b), None)
    check(first_wrong is None, 'frame %s differs from the recorder\'s' % (first_wrong and first_wrong + 1))
    timers, shown = browser.eval('[timersSet, +document.body.dataset.frames]')
    print('%d timers for %d frames' % (timers, shown))
    check(timers <= 3 * shown + 20, '%d timers set for %d frames' % (timers, shown))
    browser.call('Emulation.setCPUThrottlingRate', rate=1)


def test_keys(browser, server):
    browser.open(server.url)
    browser.wait_for('+document.body.dataset.frames >= 30', '30 frames in real time')
    browser.key('keyDown', 'Escape', 'Escape', 27)
    # Holding Esc down does not end the program; the frames go on.
    held = browser.page_state()['frames']
    browser.wait_for('+document.body.dataset.frames >= %d' % (held + 30), 'frames while Esc is held')
    check(browser.page_state()['state'] == 'running', 'the program ended before Esc was released')
    browser.key('keyUp', 'Escape', 'Escape', 27)
    state = ended_run(browser)
    fields = report_fields(state['report'])
    check(fields.pop('exit code', None) == '0', 'exit code: ' + state['report'])
    check(len(fields) == 6 and all(v == 'yes' for v in fields.values()),
          'machine not restored: ' + state['report'])
    # Run again starts a fresh program that turns the model again.
    browser.eval('document.getElementById("again").click()')
    browser.wait_for('document.body.dataset.state === "running" && +document.body.dataset.frames >= 10',
                     'frames after Run again')
    # A key held while the canvas loses the focus is released to the
    # program: for Esc, that ends it.
    browser.wait_for('+document.body.dataset.frames >= 30', '30 frames after Run again')
    browser.key('keyDown', 'Escape', 'Escape', 27)
    held = browser.page_state()['frames']
    browser.wait_for('+document.body.dataset.frames >= %d' % (held + 10), 'frames while Esc is held')
    browser.eval('document.getElementById("frame").blur()')
    state = ended_run(browser, '1')
    check(report_fields(state['report']).get('exit code') == '0', 'after the blur: ' + state['report'])


# Keys with modifiers (Shift 8, Ctrl 2, Alt 1) that must reach the browser,
# and one that the program takes.
SHORTCUTS = [('Tab', 'Tab', 9, 0), ('Tab', 'Tab', 9, 8), ('KeyR', 'r', 82, 2), ('KeyL', 'l', 76, 2),
             ('KeyF', 'f', 70, 2), ('F5', 'F5', 116, 0), ('F6', 'F6', 117, 0), ('KeyD', 'd', 68, 1)]


def test_access(browser, server):
    # With the keyboard alone: Tab and the browser's shortcuts leave the
    # running picture, Tab reaches every control, the model picker opens
    # from the keyboard; the screen reader's tree names the picture and the
    # controls, has the hint only while it shows, and hears the messages.
    browser.open(server.url)
    browser.wait_for('document.body.dataset.state === "running" && document.activeElement.id === "frame"',
                     'the running picture with the keys')
    browser.eval('addEventListener("keydown", (e) => { window.kept = e.defaultPrevented; })')
    for code, key, key_code, modifiers in SHORTCUTS + [('KeyA', 'a', 65, 0)]:
        browser.eval('document.getElementById("frame").focus(); window.kept = null')
        browser.press(code, key, key_code, modifiers)
        kept = browser.eval('window.kept')
        check(kept == (code == 'KeyA'), '%s with modifiers %d: kept from the browser: %r' % (code, modifiers, kept))
    for modifiers in (0, 8):
        browser.eval('document.getElementById("frame").focus()')
        browser.press('Tab', 'Tab', 9, modifiers)
        check(browser.focused() != 'frame', 'Tab (modifiers %d) stays on the picture' % modifiers)
    browser.eval('document.getElementById("frame").focus()')
    reached = []
    for _ in range(12):
        browser.press('Tab', 'Tab', 9)
        reached.append(browser.focused())
    missing = {'fullscreen', 'screenshot', 'pick', 'as-is', 'bundled', 'record', 'end'} - set(reached)
    check(not missing, 'Tab never reaches %r (reached %r)' % (sorted(missing), reached))
    browser.call('Page.enable')
    browser.call('Page.setInterceptFileChooserDialog', enabled=True)
    browser.eval('document.getElementById("pick").focus()')
    browser.press('Enter', 'Enter', 13, text='\r')
    browser.wait_for('document.body.dataset.state', 'the page')  # round trips, in which the event comes
    check(any(e['method'] == 'Page.fileChooserOpened' for e in browser.events),
          'Enter on "Your model..." opens no file chooser')
    browser.call('Page.setInterceptFileChooserDialog', enabled=False)
    tree = browser.accessible()
    names = {role: name for role, name, _ in tree if role in ('image', 'img')}
    check(any(names.values()), 'the picture has no accessible name: %r' % names)
    buttons = [name for role, name, _ in tree if role == 'button']
    check(len(buttons) >= 6 and all(buttons) and any('Your model' in b for b in buttons),
          'the buttons in the tree: %r' % buttons)
    check(any(role == 'checkbox' and name == 'As it is' for role, name, _ in tree),
          'no checkbox "As it is" in the tree')
    live = [props.get('live') for role, _, props in tree if role == 'status']
    check(live.count('polite') >= 2, 'the status line and the notes are not live: %r' % live)
    hint = 'give it the keys'
    browser.eval('document.getElementById("frame").focus()')
    # The hint fades out (0.2 s) before it leaves the tree.
    browser.wait_for('getComputedStyle(document.getElementById("keyhint")).visibility === "hidden"',
                     'the hint hidden once the picture has the keys')
    check(not any(hint in name for _, name, _ in browser.accessible()), 'the hidden hint is in the tree')
    browser.eval('document.getElementById("frame").blur()')
    browser.wait_for('getComputedStyle(document.getElementById("keyhint")).visibility === "visible" && '
                     'getComputedStyle(document.getElementById("keyhint")).opacity === "1"', 'the hint shown')
    check(any(hint in name for _, name, _ in browser.accessible()), 'the hint shown is not in the tree')
    # A touch screen without a mouse is no place for the hint.
    browser.call('Emulation.setTouchEmulationEnabled', enabled=True, maxTouchPoints=1)
    browser.call('Emulation.setEmitTouchEventsForMouse', enabled=True)
    browser.open(server.url)
    browser.wait_for('document.body.dataset.state === "running"', 'a run on a touch screen')
    browser.eval('document.getElementById("frame").blur()')
    check(browser.eval('getComputedStyle(document.getElementById("keyhint")).display') == 'none',
          'the hint shows on a touch screen')
    browser.call('Emulation.setTouchEmulationEnabled', enabled=False)


# What lies under each visible button's centre and edges (1 px inside), and
# under the picture's corners, as the page reports it: a list of faults.
LAYOUT_FAULTS = '''(() => {
  const faults = [];
  const under = (x, y) => document.elementFromPoint(x, y);
  const bar = document.getElementById('bar').getBoundingClientRect();
  for (const el of document.querySelectorAll('#bar button, #bar a')) {
    const r = el.getBoundingClientRect();
    if (!r.width || !r.height) continue;
    const points = [[r.x + r.width / 2, r.y + r.height / 2], [r.x + 1, r.y + r.height / 2],
                    [r.right - 1, r.y + r.height / 2], [r.x + r.width / 2, r.y + 1],
                    [r.x + r.width / 2, r.bottom - 1]];
    for (const [x, y] of points) {
      const at = under(x, y);
      if (!at || !el.contains(at)) faults.push(el.id + ' at ' + [x, y].map(Math.round) + ': ' + (at ? at.id || at.tagName : 'nothing'));
    }
  }
  const picture = document.getElementById(document.body.classList.contains('ended') ? 'ended' : 'frame');
  const p = picture.getBoundingClientRect();
  if (p.width < 100) faults.push('the picture is ' + p.width + ' px wide');
  if (p.bottom > bar.top + 0.5) faults.push('the picture reaches ' + (p.bottom - bar.top) + ' px into the bar');
  for (const [x, y] of [[p.x + 1, p.y + 1], [p.right - 1, p.y + 1], [p.x + 1, p.bottom - 1], [p.right - 1, p.bottom - 1]]) {
    const at = under(x, y);
    if (!at || !picture.contains(at)) faults.push('picture corner ' + [x, y].map(Math.round) + ': ' + (at ? at.id || at.tagName : 'cut'));
  }
  return faults;
})()'''


def settled(browser):
    """Waits for two animation frames, by which the page has laid itself out."""
    browser.eval('window.settled = false; requestAnimationFrame(() => requestAnimationFrame(() => '
                 '{ window.settled = true; }))')
    browser.wait_for('window.settled', 'two animation frames')


def test_layout(browser, server):
    # At a landscape phone's size, a laptop's and a narrow window's, from the
    # first load and after a message long enough to wrap the bar: every
    # button is itself under its centre and edges, and the picture whole.
    long_name = 'a-model-with-a-very-long-name-' * 4 + '.txt'
    write_files(server, {long_name: b'Not a model at all\n'})
    for width, height, mobile in ((844, 340, True), (1280, 800, False), (700, 500, False)):
        browser.call('Emulation.setDeviceMetricsOverride', width=width, height=height,
                     deviceScaleFactor=1, mobile=mobile)
        # A phone's touch screen: the bigger buttons for fingers.
        browser.call('Emulation.setTouchEmulationEnabled', enabled=mobile, maxTouchPoints=1)
        browser.open(server.url)
        browser.wait_for('document.body.dataset.state === "running"', 'a run at %dx%d' % (width, height))
        settled(browser)
        faults = browser.eval(LAYOUT_FAULTS)
        check(not faults, '%dx%d: %r' % (width, height, faults))
        give(browser, [os.path.join(server.folder, long_name)])
        settled(browser)
        faults = browser.eval(LAYOUT_FAULTS)
        check(not faults, '%dx%d after a long line: %r' % (width, height, faults))
        browser.esc()
        ended_run(browser)
        settled(browser)
        faults = browser.eval(LAYOUT_FAULTS)
        check(not faults, '%dx%d once ended: %r' % (width, height, faults))
    browser.call('Emulation.setTouchEmulationEnabled', enabled=False)
    browser.call('Emulation.clearDeviceMetricsOverride')


# The keyboard lock, answering half a second late.
SLOW_LOCK = '''if (navigator.keyboard && navigator.keyboard.lock) {
  const lock = navigator.keyboard.lock.bind(navigator.keyboard);
  navigator.keyboard.lock = (keys) => new Promise((r) => setTimeout(r, 500)).then(() => lock(keys));
}'''


def test_fullscreen(browser, server):
    # In fullscreen the status line says what Esc does: with the keyboard
    # lock the program has it and F11 leaves fullscreen; without one
    # (taken away here as on a browser that has none) the browser has it.
    # The lock is made slow to answer, as on a busy machine: the line says
    # who has Esc only once it is known.
    browser.call('Page.enable')
    slow = browser.call('Page.addScriptToEvaluateOnNewDocument', source=SLOW_LOCK)['identifier']
    for lock, says in ((True, 'F11 leaves fullscreen'), (False, 'Esc leaves fullscreen')):
        if not lock:
            browser.call('Page.removeScriptToEvaluateOnNewDocument', identifier=slow)
            browser.call('Page.addScriptToEvaluateOnNewDocument',
                         source='Object.defineProperty(navigator, "keyboard", {value: undefined});')
        browser.open(server.url)
        browser.wait_for('+document.body.dataset.frames >= 5', 'the first frames')
        check(browser.eval('!!(navigator.keyboard && navigator.keyboard.lock)') == lock,
              'the keyboard lock is %s' % ('missing' if lock else 'still there'))
        browser.click('#fullscreen')
        status = browser.wait_for('document.fullscreenElement && document.getElementById("status").textContent'
                                  '.includes("fullscreen") && document.getElementById("status").textContent',
                                  'the status line in fullscreen')
        check(says in status, 'in fullscreen, lock %s: %r' % (lock, status))
        browser.eval('document.exitFullscreen()')
        browser.wait_for('!document.fullscreenElement && /release Esc to end$/.test('
                         'document.getElementById("status").textContent)', 'the status line after fullscreen')


def test_controls(browser, server):
    browser.open(server.url)
    browser.wait_for('+document.body.dataset.frames >= 30', '30 frames in real time')
    check(browser.eval('document.body.classList.contains("keys")'), 'the picture does not show it has the keys')
    # A button takes the focus from the picture for its click only: Esc
    # right after it still reaches the program.
    browser.call('Browser.setDownloadBehavior', behavior='deny')
    browser.click('#screenshot')
    check(browser.eval('document.activeElement.id') == 'frame', 'the keys stay with the Screenshot button')
    browser.wait_for('/Saved spin3ds-0001.png/.test(document.getElementById("status").dataset.notice)',
                     'a sign that the screenshot was saved')
    browser.wait_for('/^\\d+\\.\\d fps$/.test(document.getElementById("fps").textContent)', 'the frame rate')
    browser.esc()
    state = ended_run(browser)
    check(report_fields(state['report']).get('exit code') == '0', 'Esc after a button: ' + state['report'])
    # The report is in words, legible: no field names, no small grey type.
    check('_' not in state['report'], 'the report uses internal names: ' + state['report'])
    size, face = browser.eval('[parseFloat(getComputedStyle(document.getElementById("report")).fontSize),'
                              ' getComputedStyle(document.getElementById("report")).fontFamily]')
    check(size >= 14 and face == 'sans-serif', 'the report is %spx %s' % (size, face))
    # The end button ends a run without a keyboard, as Esc's release does.
    browser.click('#again')
    browser.wait_for('document.body.dataset.state === "running" && +document.body.dataset.frames >= 10',
                     'frames after Run again')
    browser.click('#end')
    state = ended_run(browser, '1')
    fields = report_fields(state['report'])
    check(fields.pop('exit code', None) == '0' and len(fields) == 6 and set(fields.values()) == {'yes'},
          'after the end button: ' + state['report'])
    # On a phone-sized screen the buttons are big enough for a finger.
    browser.call('Emulation.setDeviceMetricsOverride', width=390, height=700, deviceScaleFactor=2,
                 mobile=True)
    browser.open(server.url)
    browser.wait_for('document.body.dataset.state === "running"', 'a run on a small screen')
    for button in ('#fullscreen', '#screenshot', '#record', '#end'):
        height = browser.box(button)[3]
        check(height >= 44, '%s is %s CSS px tall on a small screen' % (button, height))
    check(browser.box('#again')[3] == 0, 'Run again shows on a small screen while the program runs')
    browser.call('Emulation.clearDeviceMetricsOverride')
    check(not server.missing, 'the page asked for what is not there: %r' % server.missing)
    # Opened from disk the page cannot load its program, and says why.
    browser.open('file://' + os.path.join(server.folder, 'index.html'))
    browser.wait_for('/served over http/.test(document.getElementById("status").textContent)',
                     'the page opened from disk saying it must be served')


def webm_facts(data):
    """The frame size and the number of video blocks of a WebM file, walking
    its elements (containers are entered, whatever their size says, as a
    recorder writes clusters of unknown size)."""
    if data[:4] != b'\x1a\x45\xdf\xa3':
        return None
    containers = {0x18538067, 0x1F43B675, 0x1654AE6B, 0xAE, 0xE0, 0xA0}
    facts = {'width': None, 'height': None, 'display': None, 'blocks': 0}
    display = {}

    def vint(pos, keep_marker):
        length = 1
        while length <= 8 and not data[pos] & (0x80 >> (length - 1)):
            length += 1
        value = int.from_bytes(data[pos:pos + length], 'big')
        if not keep_marker:
            value &= (1 << (7 * length)) - 1
        return value, pos + length

    pos = 0
    while pos < len(data):
        element, pos = vint(pos, True)
        size, pos = vint(pos, False)
        if element in containers:
            continue
        payload = data[pos:pos + size]
        if element == 0xB0:
            facts['width'] = int.from_bytes(payload, 'big')
        elif element == 0xBA:
            facts['height'] = int.from_bytes(payload, 'big')
        elif element in (0x54B0, 0x54BA):
            display[element] = int.from_bytes(payload, 'big')
        elif element in (0xA3, 0xA1):
            facts['blocks'] += 1
        pos += size
    if len(display) == 2:
        facts['display'] = (display[0x54B0], display[0x54BA])
    return facts


def test_record(browser, server):
    # The Record button saves a WebM clip of the canvas with about as many
    # frames as the page drew while it recorded.
    with tempfile.TemporaryDirectory() as downloads:
        browser.call('Browser.setDownloadBehavior', behavior='allow', downloadPath=downloads)
        browser.open(server.url)
        browser.wait_for('+document.body.dataset.frames >= 10', 'the first frames')
        browser.click('#record')
        first = browser.page_state()['frames']
        browser.wait_for('+document.body.dataset.frames >= %d' % (first + 140), '140 frames recorded')
        browser.click('#record')
        drawn = browser.page_state()['frames'] - first
        clip = wait_for_file(os.path.join(downloads, 'spin3ds-0001.webm'))
        facts = webm_facts(clip)
        print("clip: %d bytes, %r, %d frames drawn" % (len(clip), facts, drawn))
        check(facts is not None, 'the clip is not a WebM file: %r' % clip[:16])
        if facts:
            check((facts['width'], facts['height']) == (320, 200), 'the clip is %rx%r'
                  % (facts['width'], facts['height']))
            check(drawn / 10 <= facts['blocks'] <= drawn * 2,
                  'the clip holds %d frames of %d drawn' % (facts['blocks'], drawn))
            shown = facts['display'] or (facts['width'], facts['height'])
            check(shown[0] * 3 == shown[1] * 4, 'the clip is shown at %r, not 4:3' % (shown,))
        # Once the program has ended there is no picture to record, and the
        # screenshot is of the text screen the page shows.
        browser.esc()
        ended_run(browser)
        check(browser.eval('document.getElementById("record").disabled'), 'Record is offered after the end')
        settled(browser)
        browser.eval('document.getElementById("screenshot").click()')
        shot = wait_for_file(os.path.join(downloads, 'spin3ds-0001.png'))
        width, height = struct.unpack('>II', shot[16:24])
        rgb = pixels(shot)
        grey = sum(1 for i in range(0, len(rgb), 3) if rgb[i] == rgb[i + 1] == rgb[i + 2] > 100)
        check(width >= 320 and abs(width * 3 - height * 4) <= 4 and grey > 100,
              'the screenshot after the end is %dx%d with %d light grey pixels' % (width, height, grey))


def test_bad_files(browser, server, recorder):
    # Each bad file given as it is (the test mode's model, as the recorder
    # takes its OBJMODEL.3DS) gives the loader's own message on the text
    # screen, as the recorder's run shows it.
    for name in bad_files():
        expected = record(recorder, os.path.join(server.folder, name), 1)['stdout']
        browser.open(server.url + '?model=' + name)
        state = ended_run(browser)
        check(expected.count('\n') == 1 and state['text'] == expected,
              '%s: page shows %r, the recorder %r' % (name, state['text'], expected))
    # No file at all.
    browser.open(server.url + '?model=absent.3ds')
    state = ended_run(browser)
    expected = record(recorder, None, 1)['stdout']
    check(expected and state['text'] == expected, 'no file: page shows %r' % state['text'])


def test_screenshot(browser, server):
    browser.open(server.url)
    browser.wait_for('+document.body.dataset.frames >= 60', '60 frames in real time')
    box = browser.eval('(() => { const r = document.getElementById("frame").getBoundingClientRect();'
                       ' return [r.x, r.y, r.width, r.height]; })()')
    x, y, width, height = (int(round(v)) for v in box)
    check(width >= 320 and abs(width * 3 - height * 4) <= 4, 'canvas box %r is not 4:3' % box)
    shot = browser.call('Page.captureScreenshot', format='png',
                        clip={'x': x, 'y': y, 'width': width, 'height': height, 'scale': 1})['data']
    rgb = pixels(base64.b64decode(shot))
    colours = {rgb[i:i + 3] for i in range(0, len(rgb), 3)}
    check(len(colours) >= 8, 'the canvas shows only %d colours' % len(colours))
    # The program's palette: black, then greens with half as much blue.
    strays = [c for c in colours if c[0] != 0 or abs(c[2] - c[1] // 2) > 2]
    check(not strays, 'colours outside the palette: %r' % strays[:5])


def test_screenshot_button(browser, server, recorder):
    # The page's screenshot of the frame it shows is the very file the
    # recorder writes for that frame, through the same encoder: the page
    # runs the recorder's frames at its own pace too.
    frames = 300
    with tempfile.TemporaryDirectory() as folder:
        downloads = os.path.join(folder, 'downloads')
        recorded = os.path.join(folder, 'recorded')
        os.mkdir(recorded)
        record(recorder, DEFAULT_MODEL, frames, recorded)
        browser.call('Browser.setDownloadBehavior', behavior='allow', downloadPath=downloads)
        browser.open(server.url)
        browser.wait_for('+document.body.dataset.frames >= 40', '40 frames')
        # In one task, so that no frame comes between.
        shown = browser.eval('(() => { const n = +document.body.dataset.frames;'
                             ' document.getElementById("screenshot").click(); return n; })()')
        got = wait_for_file(os.path.join(downloads, 'spin3ds-0001.png'))
        if shown > frames:
            check(False, 'the screenshot was taken at frame %d, past the %d recorded' % (shown, frames))
            return
        with open(os.path.join(recorded, 'frame-%05d.png' % shown), 'rb') as f:
            want = f.read()
        check(got == want, 'the screenshot (%d bytes) is not the recorder\'s frame %d (%d bytes)'
              % (len(got), shown, len(want)))


def read_mesh(data):
    """The vertices and faces of the mesh in a 3DS file of one object."""
    mesh = {}

    def walk(at, end):
        while at + 6 <= end:
            chunk_id, length = struct.unpack_from('<HI', data, at)
            body = at + 6
            if chunk_id in (0x4D4D, 0x3D3D, 0x4100):
                walk(body, at + length)
            elif chunk_id == 0x4000:
                walk(data.index(b'\0', body) + 1, at + length)
            elif chunk_id in (0x4110, 0x4120):
                count, = struct.unpack_from('<H', data, body)
                form, size = ('<3f', 12) if chunk_id == 0x4110 else ('<3H', 8)
                mesh[chunk_id] = [struct.unpack_from(form, data, body + 2 + size * i) for i in range(count)]
            at += max(length, 6)
    walk(0, len(data))
    return mesh.get(0x4110, []), mesh.get(0x4120, [])


def signed_volume(vertices, faces):
    centre = [(min(v[i] for v in vertices) + max(v[i] for v in vertices)) / 2 for i in range(3)]
    volume = 0
    for face in faces:
        a, b, c = ([v[i] - centre[i] for i in range(3)] for v in (vertices[k] for k in face))
        volume += (a[0] * (b[1] * c[2] - b[2] * c[1]) + a[1] * (b[2] * c[0] - b[0] * c[2]) +
                   a[2] * (b[0] * c[1] - b[1] * c[0]))
    return volume / 6


def check_model_file(recorder, path, what, whole=True):
    """A converted model: within the limits and taken by the recorder; of a
    whole closed mesh, also with its faces outward and, in the recorder's
    frames, turning and whole on the screen."""
    with open(path, 'rb') as f:
        vertices, faces = read_mesh(f.read())
    check(0 < len(vertices) <= 801 and 0 < len(faces) <= 1201,
          '%s: %d vertices, %d faces' % (what, len(vertices), len(faces)))
    frames = 120
    with tempfile.TemporaryDirectory() as folder:
        report = record(recorder, path, frames, folder)
        check(report['stdout'] == '' and report['exit_code'] == 0,
              '%s: the recorder says %r' % (what, report['stdout']))
        if not whole:
            return
        check(faces and signed_volume(vertices, faces) > 0, '%s: the faces point inward' % what)
        check(len(set(report['frame_hashes'])) > frames // 2, '%s: the model does not turn' % what)
        for number in range(10, frames + 1, 22):
            with open(os.path.join(folder, 'frame-%05d.png' % number), 'rb') as f:
                rgb = pixels(f.read())
            green = sum(1 for i in range(1, len(rgb), 3) if rgb[i])
            edges = [rgb[(y * 320 + x) * 3 + 1] for y in (0, 199) for x in range(320)]
            edges += [rgb[(y * 320 + x) * 3 + 1] for x in (0, 319) for y in range(200)]
            check(green > 500 and not any(edges),
                  '%s frame %d: %d green pixels, %d at the edges' % (what, number, green, sum(map(bool, edges))))


def canvas_signature(browser, after_frame, what):
    """Once the canvas shows a frame after after_frame with a model on it:
    the number of green pixels, a checksum of them, and the frame number."""
    return browser.wait_for('''(() => {
        const d = document.getElementById('frame').getContext('2d').getImageData(0, 0, 320, 200).data;
        let green = 0, sum = 0;
        for (let i = 1; i < d.length; i += 4) { if (d[i]) green++; sum = (sum * 31 + d[i]) >>> 0; }
        const frame = +document.body.dataset.frames;
        return green > 500 && frame > %d ? [green, sum, frame] : null; })()''' % after_frame, what)


def write_files(server, files):
    paths = []
    for name, data in files.items():
        paths.append(os.path.join(server.folder, name))
        with open(paths[-1], 'wb') as f:
            f.write(data)
    return paths


def give(browser, paths, drop=False):
    """Picks the files (or drops them on the page) and returns the page's
    state once it has dealt with them: its outcome and its one line."""
    before = browser.eval('+(document.body.dataset.picked || 0)')
    if drop:
        for kind in ('dragEnter', 'dragOver', 'drop'):
            browser.call('Input.dispatchDragEvent', type=kind, x=100, y=100,
                         data={'items': [], 'files': paths, 'dragOperationsMask': 1})
    else:
        document = browser.call('DOM.getDocument')['root']['nodeId']
        picker = browser.call('DOM.querySelector', nodeId=document, selector='#model')['nodeId']
        browser.call('DOM.setFileInputFiles', nodeId=picker, files=paths)
    browser.wait_for('+(document.body.dataset.picked || 0) > %d' % before, 'the page to take the files')
    return browser.eval('''({outcome: document.body.dataset.outcome, run: document.body.dataset.run,
        line: document.getElementById('note').textContent,
        link: !document.getElementById('download').hidden})''')


def download_model(browser, folder):
    browser.call('Browser.setDownloadBehavior', behavior='allow', downloadPath=folder)
    browser.eval('document.getElementById("download").click()')
    return wait_for_file(os.path.join(folder, 'OBJMODEL.3DS'))


def test_convert(browser, server, recorder, modelgen):
    # Each set of files, picked or dropped, is converted: the page names the
    # file and the counts, the model turns on the canvas, and the download is
    # a model the recorder shows turning, whole and with its faces outward.
    browser.open(server.url)
    browser.wait_for('+document.body.dataset.frames >= 5', 'the first frames')
    for number, (files, inward) in enumerate(model_files(modelgen)):
        name = next(iter(files))
        # Two of them dropped (one with its side file), two picked.
        state = give(browser, write_files(server, files), drop=number in (1, 2))
        line = state['line']
        print(line)
        check(state['outcome'] == 'converted' and state['link'] and line.startswith(name + ': ') and
              '\u2192' in line and '\n' not in line,
              '%s: outcome %s, line %r' % (name, state['outcome'], line))
        if state['outcome'] != 'converted':
            continue
        browser.wait_for('document.body.dataset.run === "%s"' % state['run'], name + ': its run')
        first = canvas_signature(browser, 0, name + ': the model on the canvas')
        later = canvas_signature(browser, first[2] + 20, name + ': the model 20 frames later')
        check(first[1] != later[1], '%s: the canvas does not show a turning model' % name)
        with tempfile.TemporaryDirectory() as folder:
            download_model(browser, folder)
            check_model_file(recorder, os.path.join(folder, 'OBJMODEL.3DS'), name)
        check(('faces turned outward' in line) == inward,
              '%s: the faces were turned wrongly' % name)


def png_file():
    """A 2x2 PNG picture."""
    def block(kind, data):
        return (struct.pack('>I', len(data)) + kind + data +
                struct.pack('>I', zlib.crc32(kind + data) & 0xFFFFFFFF))
    rows = b''.join(b'\0' + b'\x40\x80\xc0' * 2 for _ in range(2))
    return (b'\x89PNG\r\n\x1a\n' + block(b'IHDR', struct.pack('>IIBBBBB', 2, 2, 8, 2, 0, 0, 0)) +
            block(b'IDAT', zlib.compress(rows)) + block(b'IEND', b''))


def test_picked(browser, server, recorder, modelgen):
    # On the deterministic clock: a model the program takes goes to it as it
    # is (its frames are the recorder's of the same file); files that are no
    # model get one line each, naming the file, and leave the page as it
    # was; a converted model runs as the file the link downloads; and the
    # bundled-model button brings back the model the page started with.
    frames = 30

    def recorded_hash(path):
        return '%d %s' % (frames, record(recorder, path, frames)['frame_hashes'][frames - 1])
    default_hash = recorded_hash(DEFAULT_MODEL)
    browser.open('%s?frames=%d' % (server.url, frames))
    check(ended_run(browser)['hash'] == default_hash, 'the first run is not the bundled model')
    capacity = os.path.join(server.folder, 'capacity.3ds')
    state = give(browser, [capacity])
    check(state['outcome'] == 'as-is' and not state['link'], 'capacity.3ds: %r' % state)
    check(ended_run(browser, '1')['hash'] == recorded_hash(capacity), 'capacity.3ds was not run as it is')
    last_run = browser.page_state()['run']
    rng = random.Random(20)
    alone = gltf_with_bin(modelgen_file(modelgen, 'sphere', 12, 8, 1, '.gltf'), 'alone')['alone.gltf']
    for name, data, says in (
            ('picture.png', png_file(), 'pick the model file'),
            ('nothing.obj', b'', 'is empty'),
            ('notes.txt', b'A shopping list\n', 'is not a model file'),
            ('noise.stl', bytes(rng.getrandbits(8) for _ in range(200000)), 'looks damaged'),
            ('alone.gltf', alone, '.bin')):
        state = give(browser, write_files(server, {name: data}))
        print(state['line'])
        check(state['outcome'] == 'refused' and state['run'] == last_run and not state['link'] and
              state['line'].startswith(name + ' ') and says in state['line'] and '\n' not in state['line'],
              '%s: %r' % (name, state))
    state = give(browser, write_files(server, {'ball.obj': modelgen_file(modelgen, 'sphere', 12, 8, 1, '.obj')}))
    check(state['outcome'] == 'converted', 'ball.obj: %r' % state)
    converted = ended_run(browser, last_run)['hash']
    with tempfile.TemporaryDirectory() as folder:
        download_model(browser, folder)
        check(converted == recorded_hash(os.path.join(folder, 'OBJMODEL.3DS')),
              'the page did not run the model it offers for download')
    browser.eval('document.getElementById("bundled").click()')
    state = ended_run(browser, state['run'])
    check(state['hash'] == default_hash, 'the bundled model button shows %s' % state['hash'])
    check(browser.eval('document.getElementById("download").hidden'), 'the download stays offered')


def native_line(recorder, path):
    """The one line the recorder prints for a model file given with --model,
    without its own name; '' when it says nothing (served as it is)."""
    with tempfile.TemporaryDirectory() as folder:
        run = subprocess.run([recorder, '--model', path, '--frames', '1', '--report',
                              os.path.join(folder, 'report.json')], cwd=folder,
                             stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
    lines = [line for line in run.stderr.splitlines() if line.startswith('spin3ds-record: ')]
    return lines[-1][len('spin3ds-record: '):] if lines else ''


def test_as_native(browser, server, recorder, modelgen):
    # Before any import the page judges a file as the native tools do: a cut
    # file of each kind is refused and a 3DS the program would show a few
    # rows high is fitted, each with the recorder's own line for the same
    # file; with "As it is" ticked (by the keyboard) the small file goes to
    # the program unchanged, as the recorder shows it; and a copy of the
    # bundled model is taken as it is.
    frames = 30
    browser.open('%s?frames=%d' % (server.url, frames))
    last_run = ended_run(browser)['run']
    sphere = {extension: modelgen_file(modelgen, 'sphere', 12, 8, 10, extension) for extension in ('.3ds', '.stl')}
    with open(DEFAULT_MODEL, 'rb') as f:
        bundled = f.read()
    paths = dict(zip(('cut.3ds', 'cut.stl', 'small.3ds', 'bundled.3ds'), write_files(server, {
        'cut.3ds': sphere['.3ds'][:len(sphere['.3ds']) * 2 // 3],
        'cut.stl': sphere['.stl'][:len(sphere['.stl']) // 2],
        'small.3ds': modelgen_file(modelgen, 'sphere', 12, 8, 1, '.3ds'),
        'bundled.3ds': bundled})))
    for name, outcome, says in (('cut.3ds', 'refused', 'main chunk declares'),
                                ('cut.stl', 'refused', 'endsolid'),
                                ('small.3ds', 'converted', 'rows high; scaled to fit'),
                                ('bundled.3ds', 'as-is', 'as it is')):
        state = give(browser, [paths[name]])
        native = native_line(recorder, paths[name])
        print('%s / %s' % (state['line'], native))
        check(state['outcome'] == outcome and says in state['line'] and
              (state['line'] == native or (outcome == 'as-is' and native == '')),
              '%s: %r, where the recorder says %r' % (name, state, native))
        if outcome != 'refused':
            last_run = ended_run(browser, last_run)['run']
    check(browser.page_state()['hash'] == '%d %s' % (frames, record(recorder, DEFAULT_MODEL, frames)['frame_hashes'][-1]),
          'bundled.3ds was not run as it is')
    browser.eval('document.getElementById("as-is").focus()')
    browser.press('Space', ' ', 32, text=' ')
    check(browser.eval('document.getElementById("as-is").checked'), 'Space does not tick "As it is"')
    state = give(browser, [paths['small.3ds']])
    check(state['outcome'] == 'as-is' and not state['link'], 'small.3ds as it is: %r' % state)
    check(ended_run(browser, last_run)['hash'] ==
          '%d %s' % (frames, record(recorder, paths['small.3ds'], frames)['frame_hashes'][-1]),
          'small.3ds as it is was not run unchanged')
    browser.eval('document.getElementById("as-is").click()')


def damaged_files(modelgen):
    """Cut files and files whose counts are made huge, of every format the
    page takes, made from a sphere of 12 segments and 8 rings; each with
    what the line must say (None: nothing more)."""
    obj, ply, stl, gltf, three_ds = (modelgen_file(modelgen, 'sphere', 12, 8, 10, extension)
                                     for extension in ('.obj', '.ply', '.stl', '.gltf', '.3ds'))
    gltf = gltf_with_bin(gltf, 'cut')
    vertices, faces = read_mesh(three_ds)
    huge_ply = ply.replace(b'element vertex %d' % len(vertices), b'element vertex 2000000000')
    huge_3ds = bytearray(three_ds)
    at = three_ds.index(struct.pack('<H', 0x4110))
    huge_3ds[at + 6:at + 8] = b'\xff\xff'
    return [
        ({'cut.obj': obj[:len(obj) * 2 // 3]}, 'stops inside a statement'),
        # The import library would make up the faces a cut PLY lacks, as
        # copies of its last one: what its header declares tells.
        ({'cut.ply': ply[:len(ply) * 2 // 3]}, 'its header declares'),
        # Cut in the face list's property line, it would make the import
        # library loop.
        ({'looping.ply': ply[:ply.index(b'vertex_indices')]}, 'its header has no end'),
        ({'cut60.ply': ply[:len(ply) * 6 // 10]}, None),
        ({'cut.stl': stl[:len(stl) // 2]}, None),
        ({'cut.gltf': gltf['cut.gltf'], 'cut.bin': gltf['cut.bin'][:len(gltf['cut.bin']) // 2]}, None),
        ({'cut.3ds': three_ds[:len(three_ds) * 2 // 3]}, None),
        ({'huge.ply': huge_ply}, None),
        ({'huge.3ds': bytes(huge_3ds)}, None),
        ({'huge_faces.ply': ply.replace(b'element face %d' % len(faces), b'element face 2000000000')}, None),
    ]


def test_damaged(browser, server, recorder, modelgen):
    # Each damaged file ends, within the page's time limit, in one line
    # naming it or in a model that the recorder takes, and the program goes
    # on turning its model meanwhile.
    browser.open(server.url + '?time-limit=20')
    browser.wait_for('+document.body.dataset.frames >= 5', 'the first frames')
    for files, note in damaged_files(modelgen):
        name = next(iter(files))
        state = give(browser, write_files(server, files))
        print(state['line'])
        check(state['outcome'] in ('refused', 'converted') and state['line'].startswith(name) and
              '\n' not in state['line'], '%s: %r' % (name, state))
        check(note is None or note in state['line'], '%s: the line does not say %r' % (name, note))
        if state['outcome'] == 'converted':
            with tempfile.TemporaryDirectory() as folder:
                download_model(browser, folder)
                check_model_file(recorder, os.path.join(folder, 'OBJMODEL.3DS'), name, whole=False)
        # The page stays responsive: the run goes on.
        frames = browser.eval('+document.body.dataset.frames')
        browser.wait_for('+document.body.dataset.frames > %d' % frames, name + ': frames after it')
    # A conversion that outlasts the page's time limit is given up.
    browser.open(server.url + '?time-limit=0.001')
    browser.wait_for('+document.body.dataset.frames >= 5', 'the first frames')
    state = give(browser, write_files(server, {'slow.obj': modelgen_file(modelgen, 'sphere', 12, 8, 10, '.obj')}))
    check(state['outcome'] == 'refused' and state['line'].startswith('slow.obj was given up after'),
          'slow.obj: %r' % state)


def test_offline(browser, server, modelgen):
    # After one visit that converted a file, with the server gone: a reload
    # runs the program, the bundled model runs again, and the same kind of
    # file is converted again.
    ball = write_files(server, {'ball.obj': modelgen_file(modelgen, 'sphere', 12, 8, 1, '.obj')})
    browser.open(server.url)
    browser.wait_for('navigator.serviceWorker.controller && document.body.dataset.state === "running"',
                     'the page kept by its service worker')
    check(give(browser, ball)['outcome'] == 'converted', 'ball.obj was not converted online')
    server.stop()
    browser.open(server.url)
    browser.wait_for('document.body.dataset.state === "running" && +document.body.dataset.frames >= 10',
                     'frames after a reload offline')
    first = browser.page_state()['run']
    browser.eval('document.getElementById("bundled").click()')
    browser.wait_for('document.body.dataset.run !== "%s" && +document.body.dataset.frames >= 10' % first,
                     'frames of the bundled model offline')
    check(browser.page_state()['state'] == 'running', 'the bundled model offline: %r' % browser.page_state())
    state = give(browser, ball)
    check(state['outcome'] == 'converted', 'ball.obj offline: %r' % state)


# The policy a site may serve the page under: enough for the program, not
# for the import library's JavaScript, which compiles code at run time.
NO_EVAL = ("default-src 'self'; script-src 'self' 'wasm-unsafe-eval'; style-src 'self' 'unsafe-inline'; "
           "img-src 'self' data: blob:")


def test_unloadable(browser, server, modelgen):
    # Where the conversion cannot be loaded (offline before any conversion,
    # or a policy without 'unsafe-eval'), the line says so, and blames no
    # file; the program runs all the same.
    ball = {'ball.obj': modelgen_file(modelgen, 'sphere', 12, 8, 1, '.obj')}
    # Origins of their own, which the service worker has never kept anything of.
    fresh = Server(server.folder, {})
    strict = Server(server.folder, {}, headers={'Content-Security-Policy': NO_EVAL})
    try:
        for what, site, offline in (('offline', fresh, True), ('under a strict policy', strict, False)):
            paths = write_files(site, ball)
            browser.open(site.url)
            browser.wait_for('navigator.serviceWorker.controller && +document.body.dataset.frames >= 5',
                             'the first frames ' + what)
            if offline:
                site.stop()
            state = give(browser, paths)
            print(state['line'])
            check(state['outcome'] == 'refused' and state['line'].startswith('ball.obj: the conversion could not '
                                                                            'be loaded') and
                  'damaged' not in state['line'], '%s: %r' % (what, state))
            frames = browser.eval('+document.body.dataset.frames')
            browser.wait_for('+document.body.dataset.frames > %d' % frames, 'frames after it, ' + what)
    finally:
        fresh.close()
        strict.close()


def test_first_load(browser, server):
    # What the first visit fetches stays under 200 kB compressed, and none
    # of it is the conversion's.
    browser.open(server.url)
    browser.wait_for('+document.body.dataset.frames >= 30', '30 frames')
    names = browser.eval('[location.pathname].concat(performance.getEntriesByType("resource")'
                         '.map((e) => new URL(e.name).pathname))')
    names = sorted({n.lstrip('/') or 'index.html' for n in names})
    sizes = {}
    for name in names:
        if not os.path.exists(os.path.join(server.folder, name)):
            continue  # asked for by the browser itself (an icon), not there
        with open(os.path.join(server.folder, name), 'rb') as f:
            sizes[name] = len(gzip.compress(f.read(), 9))
    total = sum(sizes.values())
    print('first load: %d bytes compressed: %r' % (total, sizes))
    check(total < 200000, 'the first load is %d bytes compressed' % total)
    check(not [n for n in names if 'convert' in n or 'assimp' in n or 'meshopt' in n],
          'the first load fetches the conversion: %r' % names)


def main():
    if len(sys.argv) < 3:
        sys.exit('usage: web_test.py build BUILD_DIR | CASE BUILD_DIR RECORDER MODELGEN')
    case, site = sys.argv[1], sys.argv[2]
    if not shutil.which('em++') or not shutil.which('npm') or not chromium():
        print('skipped: em++ (emscripten), npm or chromium is not installed')
        sys.exit(SKIP)
    if case == 'build':
        subprocess.run(['bash', os.path.join(SOURCE_DIR, 'tools', 'web.sh'), '--build-only', site], check=True)
        return
    recorder, modelgen = (os.path.abspath(p) for p in sys.argv[3:5])
    fixtures = bad_files()
    with tempfile.TemporaryDirectory() as folder:
        capacity = os.path.join(folder, 'capacity.3ds')
        subprocess.run([modelgen, 'capacity', capacity], check=True, stdout=subprocess.DEVNULL)
        with open(capacity, 'rb') as f:
            fixtures['capacity.3ds'] = f.read()
    server = Server(os.path.join(site, 'site'), fixtures)
    browser = Browser()
    try:
        if case == 'hashes':
            models = [('OBJMODEL.3DS', DEFAULT_MODEL, 1), ('OBJMODEL.3DS', DEFAULT_MODEL, 100),
                      ('capacity.3ds', os.path.join(server.folder, 'capacity.3ds'), 50)]
            if os.path.isdir(REAL_MODELS):
                for name in ('fels.3ds', 'test1.3ds', 'RotatingCube.3DS'):
                    shutil.copy(os.path.join(REAL_MODELS, name), server.folder)
                    models.append((name, os.path.join(REAL_MODELS, name), 40))
            else:
                print('note: %s is absent; the real models are left out' % REAL_MODELS)
            test_hashes(browser, server, recorder, models)
        elif case == 'keys':
            test_keys(browser, server)
        elif case == 'pace':
            test_pace(browser, server, recorder)
        elif case == 'controls':
            test_controls(browser, server)
            test_fullscreen(browser, server)
        elif case == 'access':
            test_access(browser, server)
        elif case == 'layout':
            test_layout(browser, server)
        elif case == 'record':
            test_record(browser, server)
        elif case == 'bad_files':
            test_bad_files(browser, server, recorder)
        elif case == 'convert':
            test_convert(browser, server, recorder, modelgen)
        elif case == 'picked':
            test_picked(browser, server, recorder, modelgen)
            test_as_native(browser, server, recorder, modelgen)
        elif case == 'damaged':
            test_damaged(browser, server, recorder, modelgen)
        elif case == 'offline':
            test_offline(browser, server, modelgen)
            test_unloadable(browser, server, modelgen)
        elif case == 'first_load':
            test_first_load(browser, server)
        elif case == 'screenshot':
            test_screenshot(browser, server)
            test_screenshot_button(browser, server, recorder)
        else:
            sys.exit('unknown case ' + case)
    finally:
        browser.close()
        server.close()
    if failures:
        sys.exit(1)
    print('passed')


if __name__ == '__main__':
    main()
