#!/usr/bin/env python3
# The web page's cost and pace in headless Chromium (no GPU): the CPU of
# the whole browser and the frames a second while the page turns the bundled
# model, against a bare page that puts a changing 320x200 frame on a canvas
# scaled the same way at 70 frames a second, in the same run, alternating;
# then both again with the CPU throttled 6x (DevTools
# Emulation.setCPUThrottlingRate). Prints JSON: the median of RUNS runs of
# each (five), and the runs; and the time a frame takes the page's
# program and virtual PC flat out (the test mode, ?frames=N). BEFORE_SITE, a site folder of an earlier build, is
# measured in the same turns as "before".
# usage: bench/web_page.py WEB_BUILD_DIR [SECONDS [BEFORE_SITE]]
import json
import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', 'tests', 'web'))
import web_test  # noqa: E402

# Runs of each page at each rate, alternating; the medians are compared.
RUNS = 5

BARE = b'''<!DOCTYPE html>
<html><head><meta charset="utf-8"><style>
  html, body { margin: 0; height: 100%; background: #000; }
  body { display: flex; align-items: center; justify-content: center; }
  canvas { image-rendering: pixelated; }
</style></head><body>
<canvas id="frame" width="320" height="200"></canvas>
<script>
  const canvas = document.getElementById('frame');
  const width = Math.min(innerWidth, innerHeight * 4 / 3);
  canvas.style.width = Math.floor(width) + 'px';
  canvas.style.height = Math.floor(width * 3 / 4) + 'px';
  const context = canvas.getContext('2d');
  const image = context.createImageData(320, 200);
  const rgb = new Uint8Array(320 * 200 * 3);
  let frames = 0;
  const start = performance.now();
  function frame() {
    frames++;
    // A frame that changes as the model's does, then a copy into RGBA as
    // the page's machine makes of its frame (there in WebAssembly).
    for (let i = 1; i < rgb.length; i += 3) rgb[i] = (i + frames * 7) & 0xFF;
    const rgba = image.data;
    for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
      rgba[j] = rgb[i]; rgba[j + 1] = rgb[i + 1]; rgba[j + 2] = rgb[i + 2]; rgba[j + 3] = 255;
    }
    context.putImageData(image, 0, 0);
    document.body.dataset.frames = String(frames);
    setTimeout(frame, Math.max(0, start + (frames + 1) * 1000 / 70 - performance.now()));
  }
  frame();
</script></body></html>
'''


def process_tree(root):
    """The pids of root and every process below it."""
    parents = {}
    for name in os.listdir('/proc'):
        if name.isdigit():
            try:
                with open('/proc/%s/stat' % name) as f:
                    fields = f.read().rsplit(')', 1)[1].split()
                parents[int(name)] = int(fields[1])
            except OSError:
                pass
    tree = {root}
    grew = True
    while grew:
        grew = False
        for pid, parent in parents.items():
            if parent in tree and pid not in tree:
                tree.add(pid)
                grew = True
    return tree


def cpu_seconds(root):
    total = 0
    for pid in process_tree(root):
        try:
            with open('/proc/%d/stat' % pid) as f:
                fields = f.read().rsplit(')', 1)[1].split()
            total += int(fields[11]) + int(fields[12])  # utime, stime
        except OSError:
            pass
    return total / os.sysconf('SC_CLK_TCK')


def measure(browser, url, seconds):
    browser.open(url)
    browser.wait_for('+document.body.dataset.frames >= 60', 'the first frames of ' + url)
    time.sleep(1)  # past the start-up
    cpu0, frames0, t0 = cpu_seconds(browser.process.pid), browser.eval('+document.body.dataset.frames'), \
        time.monotonic()
    time.sleep(seconds)
    cpu1, frames1, t1 = cpu_seconds(browser.process.pid), browser.eval('+document.body.dataset.frames'), \
        time.monotonic()
    return {'cpu_percent': round(100 * (cpu1 - cpu0) / (t1 - t0), 1),
            'fps': round((frames1 - frames0) / (t1 - t0), 1)}


def flat_out_ms(browser, url):
    """Milliseconds a frame of the program and the virtual PC running flat
    out in the page's test mode: 2100 frames against 100, so that loading
    and start-up cancel; the median of three."""
    def run(frames):
        start = time.monotonic()
        browser.open('%s?frames=%d' % (url, frames))
        browser.wait_for('document.body.dataset.hash !== undefined', 'the hash of frame %d' % frames)
        return time.monotonic() - start
    return round(statistics.median((run(2100) - run(100)) / 2 for _ in range(3)), 3)


def main():
    if len(sys.argv) < 2:
        sys.exit('usage: web_page.py WEB_BUILD_DIR [SECONDS [BEFORE_SITE]]')
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 10
    fixtures = {'bare.html': BARE}
    pages = [('page', ''), ('bare', 'bare.html')]
    if len(sys.argv) > 3:
        for name in os.listdir(sys.argv[3]):
            with open(os.path.join(sys.argv[3], name), 'rb') as f:
                fixtures['before/' + name] = f.read()
        pages.append(('before', 'before/'))
    server = web_test.Server(os.path.join(sys.argv[1], 'site'), {})
    for name, data in fixtures.items():
        os.makedirs(os.path.dirname(os.path.join(server.folder, name)), exist_ok=True)
        with open(os.path.join(server.folder, name), 'wb') as f:
            f.write(data)
    browser = web_test.Browser()
    pages = [(name, server.url + path) for name, path in pages]
    results = {'seconds': seconds, 'runs': RUNS, 'load': os.getloadavg()[0]}
    try:
        for rate in (1, 6):
            browser.call('Emulation.setCPUThrottlingRate', rate=rate)
            runs = {name: [] for name, _ in pages}
            # Alternating, so that a change in the machine's load falls on
            # both.
            for _ in range(RUNS):
                for name, url in pages:
                    runs[name].append(measure(browser, url, seconds))
            for name, measured in runs.items():
                results['%s_x%d' % (name, rate)] = {
                    'cpu_percent': statistics.median(m['cpu_percent'] for m in measured),
                    'fps': statistics.median(m['fps'] for m in measured),
                    'runs': measured}
        browser.call('Emulation.setCPUThrottlingRate', rate=1)
        for name, url in pages:
            if name != 'bare':
                results['%s_flat_out_ms' % name] = flat_out_ms(browser, url)
    finally:
        browser.close()
        server.close()
    print(json.dumps(results, indent=1))


if __name__ == '__main__':
    main()
