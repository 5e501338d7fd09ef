#!/usr/bin/env python3
# The web page in headless Chromium, driven through its DevTools protocol:
# frames equal to the recorder's, Esc ending the program, the loader's
# messages for bad files, and a screenshot that shows the model.
# Usage: web_test.py build BUILD_DIR | CASE BUILD_DIR RECORDER MODELGEN
import base64
import fcntl
import http.server
import json
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time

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

    def __init__(self, site, fixtures):
        self.folder = tempfile.mkdtemp(prefix='spin3ds-web-')
        for name in os.listdir(site):
            shutil.copy(os.path.join(site, name), self.folder)
        for name, data in fixtures.items():
            with open(os.path.join(self.folder, name), 'wb') as f:
                f.write(data)
        folder = self.folder

        class Handler(http.server.SimpleHTTPRequestHandler):
            def __init__(self, *args, **kwargs):
                super().__init__(*args, directory=folder, **kwargs)

            def log_message(self, *args):
                pass

        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), Handler)
        threading.Thread(target=self.httpd.serve_forever, daemon=True).start()
        self.url = 'http://127.0.0.1:%d/' % self.httpd.server_address[1]

    def close(self):
        self.httpd.shutdown()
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

    def key(self, kind, code, key, key_code):
        self.call('Input.dispatchKeyEvent', type=kind, code=code, key=key,
                  windowsVirtualKeyCode=key_code)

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
    return dict(line.rsplit(' ', 1) for line in report.splitlines())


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


def test_bad_files(browser, server, recorder):
    # Each bad file, picked or dropped while a program runs or after one has
    # ended, gives the loader's own message on the text screen, as the
    # recorder's run shows it.
    browser.open(server.url)
    browser.wait_for('+document.body.dataset.frames >= 5', 'the first frames')
    document = browser.call('DOM.getDocument')['root']['nodeId']
    picker = browser.call('DOM.querySelector', nodeId=document, selector='#model')['nodeId']
    for number, name in enumerate(bad_files()):
        path = os.path.join(server.folder, name)
        expected = record(recorder, path, 1)['stdout']
        before = browser.page_state()['run']
        # Every other file is dropped on the page instead.
        if number % 2:
            for kind in ('dragEnter', 'dragOver', 'drop'):
                browser.call('Input.dispatchDragEvent', type=kind, x=100, y=100,
                             data={'items': [], 'files': [path], 'dragOperationsMask': 1})
        else:
            browser.call('DOM.setFileInputFiles', nodeId=picker, files=[path])
        state = ended_run(browser, before)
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
    # The page's screenshot of frame N is the very file the recorder writes
    # for its frame N, through the same encoder.
    frames = 40
    with tempfile.TemporaryDirectory() as folder:
        downloads = os.path.join(folder, 'downloads')
        recorded = os.path.join(folder, 'recorded')
        os.mkdir(recorded)
        record(recorder, DEFAULT_MODEL, frames, recorded)
        with open(os.path.join(recorded, 'frame-%05d.png' % frames), 'rb') as f:
            want = f.read()
        browser.call('Browser.setDownloadBehavior', behavior='allow', downloadPath=downloads)
        browser.open('%s?frames=%d' % (server.url, frames))
        ended_run(browser)
        browser.eval('document.getElementById("screenshot").click()')
        got = wait_for_file(os.path.join(downloads, 'spin3ds-0001.png'))
        check(got == want, 'the screenshot (%d bytes) is not the recorder\'s frame %d (%d bytes)'
              % (len(got), frames, len(want)))


def main():
    if len(sys.argv) < 3:
        sys.exit('usage: web_test.py build BUILD_DIR | CASE BUILD_DIR RECORDER MODELGEN')
    case, site = sys.argv[1], sys.argv[2]
    if not shutil.which('em++') or not chromium():
        print('skipped: em++ (emscripten) or chromium is not installed')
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
        elif case == 'bad_files':
            test_bad_files(browser, server, recorder)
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
