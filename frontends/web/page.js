// The page around the virtual PC: starts a fresh machine for each run, draws
// its frames, passes keys on by physical position, takes the user's model
// files (converted by convert.js where the program would not take them), and
// shows the text screen and the machine's state once a run ends.
'use strict';

// KeyboardEvent.code names of the keys by USB HID usage (keyboard page), the
// index of the machine's own key table.
const kUsages = new Map([
  ['Enter', 0x28], ['Escape', 0x29], ['Backspace', 0x2A], ['Tab', 0x2B], ['Space', 0x2C],
  ['Minus', 0x2D], ['Equal', 0x2E], ['BracketLeft', 0x2F], ['BracketRight', 0x30],
  ['Backslash', 0x31], ['Semicolon', 0x33], ['Quote', 0x34], ['Backquote', 0x35],
  ['Comma', 0x36], ['Period', 0x37], ['Slash', 0x38], ['CapsLock', 0x39],
  ['PrintScreen', 0x46], ['ScrollLock', 0x47], ['Pause', 0x48], ['Insert', 0x49],
  ['Home', 0x4A], ['PageUp', 0x4B], ['Delete', 0x4C], ['End', 0x4D], ['PageDown', 0x4E],
  ['ArrowRight', 0x4F], ['ArrowLeft', 0x50], ['ArrowDown', 0x51], ['ArrowUp', 0x52],
  ['NumLock', 0x53], ['NumpadDivide', 0x54], ['NumpadMultiply', 0x55],
  ['NumpadSubtract', 0x56], ['NumpadAdd', 0x57], ['NumpadEnter', 0x58],
  ['Numpad0', 0x62], ['NumpadDecimal', 0x63], ['IntlBackslash', 0x64], ['ContextMenu', 0x65],
  ['ControlLeft', 0xE0], ['ShiftLeft', 0xE1], ['AltLeft', 0xE2], ['MetaLeft', 0xE3],
  ['ControlRight', 0xE4], ['ShiftRight', 0xE5], ['AltRight', 0xE6], ['MetaRight', 0xE7],
]);
for (let i = 0; i < 26; i++) kUsages.set('Key' + String.fromCharCode(65 + i), 0x04 + i);
for (let i = 1; i <= 9; i++) kUsages.set('Digit' + i, 0x1D + i);
kUsages.set('Digit0', 0x27);
for (let i = 1; i <= 12; i++) kUsages.set('F' + i, 0x39 + i);
for (let i = 1; i <= 9; i++) kUsages.set('Numpad' + i, 0x58 + i);



const body = document.body;
const screenBox = document.getElementById('screen');
const canvas = document.getElementById('frame');
const context = canvas.getContext('2d');
let image = null;      // the frame's pixels, once the screen's size is known
const statusLine = document.getElementById('status');
const fpsLine = document.getElementById('fps');
const recordButton = document.getElementById('record');

// Test mode: ?frames=N runs the deterministic clock and shows frame N's hash;
// ?model=NAME takes the model from the file NAME beside the page.
const params = new URLSearchParams(location.search);
const testFrames = Math.max(0, parseInt(params.get('frames'), 10) || 0);
const modelParam = params.get('model');

let wasm = null;       // the compiled module, shared by every run
// The program's, the machine's and the key router's own facts (see
// pageFacts): the model's file name, the screen's size, the hotkeys' codes.
let known = null;
let model = null;      // bytes of the model file for the next run, or null for none
let modelLabel = '';
let run = null;        // the run going on, or the one that ended last
let shownBy = null;    // the run whose frame the canvas shows
let shots = 0;
let clips = 0;
let runs = 0;
let notice = null;     // the timer that puts the run's own status line back
let framesShown = 0;   // frames drawn since the page began, for the frame rate
let recorder = null;   // the MediaRecorder of a clip being recorded

// The facts, from an instance of the module that runs nothing.
function pageFacts() {
  return Spin3ds({
    instantiateWasm(imports, done) {
      compiledWasm().then((module) => WebAssembly.instantiate(module, imports)).then(done);
      return {};
    },
    print() {},
    printErr() {},
  }).then((m) => ({
    modelFile: m.ccall('spin3ds_model_file', 'string', [], []),
    width: m._spin3ds_screen_width(),
    height: m._spin3ds_screen_height(),
    toggleFullscreen: m._spin3ds_hotkey_toggle_fullscreen(),
    screenshot: m._spin3ds_hotkey_screenshot(),
    // A line as the native tools make it printable; past its first few
    // thousand characters nothing of a line is shown.
    printable: (text) => m.ccall('spin3ds_printable', 'string', ['string'], [text.slice(0, 4000)]),
  }));
}

function compiledWasm() {
  if (!wasm) wasm = fetch('spin3ds.wasm').then((r) => {
    if (!r.ok) throw new Error('spin3ds.wasm: ' + r.status);
    return r.arrayBuffer();
  }).then((bytes) => WebAssembly.compile(bytes));
  return wasm;
}

// The largest 4:3 box within the screen's, with room for the 2 px frame
// that shows the picture has the keys: the picture is never cut, and never
// reaches into the bar.
function fitScreen() {
  const width = Math.max(0, Math.min(screenBox.clientWidth - 4, (screenBox.clientHeight - 4) * 4 / 3));
  for (const el of [canvas, document.getElementById('ended')]) {
    el.style.width = Math.floor(width) + 'px';
    el.style.height = Math.floor(width * 3 / 4) + 'px';
  }
}

function setStatus(text) {
  clearTimeout(notice);
  notice = null;
  statusLine.textContent = text;
  statusLine.dataset.text = text;
}

// A passing message (a file saved), after which the run's status returns.
function announce(text) {
  const back = statusLine.dataset.text;
  setStatus(text);
  statusLine.dataset.notice = text;  // the last one, for whoever checks
  statusLine.dataset.text = back;
  notice = setTimeout(() => setStatus(back), 4000);
}

// A run owns one instance of the program; a new run leaves the old one
// asleep for good, and nothing of it reaches the page again.
function start() {
  if (run) run.stopped = true;
  // held: the codes of the keys this run was told are down.
  const self = {stopped: false, instance: null, held: new Map()};
  run = self;
  body.classList.remove('ended');
  body.dataset.state = 'starting';
  body.dataset.run = String(++runs);
  body.dataset.frames = '0';
  delete body.dataset.hash;
  recordButton.disabled = false;
  setStatus(runningStatus());
  Spin3ds({
    instantiateWasm(imports, done) {
      compiledWasm().then((module) => WebAssembly.instantiate(module, imports))
          .then((instance) => done(instance)).catch((e) => fail(self, e));
      return {};
    },
    print() {},
    printErr() {},
    onAbort(what) { fail(self, what); },
    showFrame(number, rgba) {
      if (self.stopped) return;
      // The machine's frame is RGBA already, viewed in its memory: the
      // canvas copies it from there.
      context.putImageData(new ImageData(rgba, image.width, image.height), 0, 0);
      body.dataset.frames = String(number);
      shownBy = self;
      framesShown++;
    },
    savePng: download,
    // The run's next batch, once real time has caught up with the machine;
    // a hidden page holds it until shown, and a stopped run is left asleep
    // for good.
    sleep(ms, wakeUp) {
      if (self.stopped) return;
      const go = () => { if (!self.stopped) wakeUp(); };
      if (document.hidden) self.sleeping = go;
      else setTimeout(go, ms);
    },
    showHash(number, hex) {
      if (!self.stopped) body.dataset.hash = number + ' ' + hex;
    },
    showEnd(result) { if (!self.stopped) showEnd(result); },
  }).then((instance) => {
    if (self.stopped) return;
    self.instance = instance;
    instance.FS.mkdir('/run');
    if (model) instance.FS.writeFile('/run/' + known.modelFile, model);
    body.dataset.state = 'running';
    canvas.focus();
    return instance.ccall('spin3ds_run', null, ['number'], [testFrames], {async: true});
  }).catch((e) => fail(self, e));
}

function fail(self, what) {
  if (self.stopped) return;
  self.stopped = true;
  showEnd({exitCode: -1, text: new Uint8Array(0), failure: String(what), contract: null, givenBack: null});
}

// What the program left on the text screen, each byte as the character of
// the same code, and the state it left the machine in: result.givenBack, the
// contract's fields in the machine's own list, each with its words.
function showEnd(result) {
  run.stopped = true;
  document.getElementById('text').textContent = Array.from(result.text, (c) => String.fromCharCode(c)).join("");
  const lines = ['The program ended with exit code ' + result.exitCode + '.'];
  if (result.failure) lines.push('The machine failed: ' + result.failure + hint(result.failure));
  for (const field of result.givenBack || []) lines.push(field.words + ': ' + (field.given_back ? 'yes' : 'no'));
  document.getElementById('report').textContent = lines.join('\n');
  body.classList.add('ended');
  body.dataset.state = 'ended';
  // The picture is gone: a clip going on ends with what it has, and none
  // starts until the next run.
  if (recorder) recorder.stop();
  recordButton.disabled = true;
  setStatus(modelLabel + ' \u2014 ended');
  document.getElementById('again').focus();
}

// A failure that a page opened from disk always meets, explained.
function hint(failure) {
  return location.protocol === 'file:' && /fetch/i.test(failure) ? ' (' + kServeOverHttp + ')' : '';
}
const kServeOverHttp = 'this page must be served over http, for example by tools/web.sh: ' +
    'opened from disk, the browser does not let it load its program';

// The whole page goes fullscreen, so that the button bar and its messages
// stay in reach. There the browser takes Esc to leave fullscreen, unless the
// page holds the keyboard lock (where the browser has one): then Esc is the
// program's, and F11 or the Fullscreen button leaves fullscreen (holding
// Esc down does too, but its release then ends the program).
let escLocked = false;
let locking = false;  // fullscreen asked for, the keyboard lock not yet answered
function toggleFullscreen() {
  if (document.fullscreenElement) {
    document.exitFullscreen();
    return;
  }
  if (locking) return;
  locking = true;
  document.documentElement.requestFullscreen().then(() => {
    if (!navigator.keyboard || !navigator.keyboard.lock) return;
    return navigator.keyboard.lock(['Escape']).then(() => { escLocked = true; });
  }).catch(() => {}).then(() => {
    locking = false;
    // Left again before the lock came.
    if (!document.fullscreenElement && escLocked) {
      navigator.keyboard.unlock();
      escLocked = false;
    }
    if (body.dataset.state === 'running') setStatus(runningStatus());
  });
}

// What Esc does now, on the status line of a run.
function runningStatus() {
  if (!document.fullscreenElement) return modelLabel + ' \u2014 release Esc to end';
  if (escLocked) return modelLabel + ' \u2014 release Esc to end; F11 leaves fullscreen';
  return modelLabel + ' \u2014 in fullscreen Esc leaves fullscreen here; End (Esc) ends the program';
}

document.addEventListener('fullscreenchange', () => {
  if (!document.fullscreenElement && escLocked) {
    navigator.keyboard.unlock();
    escLocked = false;
  }
  // Going fullscreen, the status waits for the lock's answer: until then it
  // cannot say who has Esc.
  if (body.dataset.state === 'running' && !locking) setStatus(runningStatus());
});

// What the screen shows, as a PNG download: the frame on the canvas, by
// the file the window's screenshot writes of it (the program's encoder makes
// it), or once the program has ended, its text screen and the report.
function screenshot() {
  if (body.classList.contains('ended')) textScreenshot();
  else if (shownBy) shownBy.instance._spin3ds_screenshot();
}

// The ended screen drawn as the page shows it: its size, its colours, its
// lines in their faces.
function textScreenshot() {
  const ended = document.getElementById('ended');
  const shot = document.createElement('canvas');
  shot.width = ended.clientWidth;
  shot.height = ended.clientHeight;
  const g = shot.getContext('2d');
  g.fillStyle = '#000';  // the screen's, behind the text
  g.fillRect(0, 0, shot.width, shot.height);
  const box = ended.getBoundingClientRect();
  g.textBaseline = 'top';
  for (const id of ['text', 'report']) {
    const pre = document.getElementById(id);
    const style = getComputedStyle(pre);
    g.font = style.fontSize + ' ' + style.fontFamily;
    g.fillStyle = style.color;
    const top = pre.getBoundingClientRect().top - box.top;
    const left = pre.getBoundingClientRect().left - box.left;
    const step = parseFloat(style.lineHeight) || parseFloat(style.fontSize) * 1.2;
    pre.textContent.split('\n').forEach((line, i) => g.fillText(line, left, top + i * step));
  }
  shot.toBlob((png) => png && png.arrayBuffer().then((bytes) => download(new Uint8Array(bytes))), 'image/png');
}

function download(png) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(new Blob([png], {type: 'image/png'}));
  save(link, 'spin3ds-' + String(++shots).padStart(4, '0') + '.png');
}

function save(link, name) {
  link.download = name;
  link.click();
  setTimeout(() => URL.revokeObjectURL(link.href), 0);
  announce('Saved ' + name + ' to your downloads');
}

// A clip of what the canvas shows, by the browser's own video encoder.
function toggleRecording() {
  if (recorder) {
    recorder.stop();
    return;
  }
  if (typeof MediaRecorder === 'undefined' || !canvas.captureStream) {
    announce('This browser cannot record the picture');
    return;
  }
  const parts = [];
  const from = framesShown;
  recorder = new MediaRecorder(canvas.captureStream(), {mimeType: 'video/webm'});
  recorder.ondataavailable = (e) => parts.push(e.data);
  recorder.onstop = () => {
    recorder = null;
    recordButton.textContent = 'Record';
    recordButton.classList.remove('recording');
    if (framesShown === from) {
      announce('Nothing recorded: no frame was drawn while recording');
      return;
    }
    new Blob(parts).arrayBuffer().then((bytes) => {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([withDisplayAspect(new Uint8Array(bytes))], {type: 'video/webm'}));
      save(link, 'spin3ds-' + String(++clips).padStart(4, '0') + '.webm');
    });
  };
  recorder.start();
  recordButton.textContent = 'Stop recording';
  recordButton.classList.add('recording');
}

// The browser's recorder writes the canvas's pixels and no display size, so
// players would show the clip at 16:10; the PC's screen is 4:3. The track's
// Video element gets a display size of 4:3 (DisplayWidth, DisplayHeight),
// in room taken from the Void element the recorder leaves before the
// tracks, so that the clusters and cues stay where the seek head and cues
// say; the seek head's places of what moved are updated. A clip laid out
// otherwise is left as it is.
function withDisplayAspect(webm) {
  const kSegment = 0x18538067, kSeekHead = 0x114D9B74, kVoid = 0xEC, kTracks = 0x1654AE6B;
  const kTrackEntry = 0xAE, kVideo = 0xE0, kSeekPosition = 0x53AC;
  // An element at `at`: its id, where its size field and its data begin, its size.
  const at = (p) => {
    let length = 1;
    while (length <= 4 && !(webm[p] & (0x80 >> (length - 1)))) length++;
    let id = 0;
    for (let i = 0; i < length; i++) id = id * 256 + webm[p + i];
    const sizeAt = p + length;
    let sizeLength = 1;
    while (sizeLength <= 8 && !(webm[sizeAt] & (0x80 >> (sizeLength - 1)))) sizeLength++;
    let size = webm[sizeAt] & (0xFF >> sizeLength);
    for (let i = 1; i < sizeLength; i++) size = size * 256 + webm[sizeAt + i];
    return {id, start: p, sizeAt, data: sizeAt + sizeLength, size, end: sizeAt + sizeLength + size, sizeLength};
  };
  const children = (e) => {
    const list = [];
    for (let p = e.data; p < e.end && p < webm.length; p = list[list.length - 1].end) list.push(at(p));
    return list;
  };
  const uint = (e) => {
    let v = 0;
    for (let i = e.data; i < e.end; i++) v = v * 256 + webm[i];
    return v;
  };
  try {
    const segment = at(at(0).end);
    if (segment.id !== kSegment) return webm;
    const top = children(segment);
    const tracks = top.find((e) => e.id === kTracks);
    const space = top.find((e) => e.id === kVoid && tracks && e.start < tracks.start);
    const seekHead = top.find((e) => e.id === kSeekHead);
    const entry = tracks && children(tracks).find((e) => e.id === kTrackEntry);
    const video = entry && children(entry).find((e) => e.id === kVideo);
    if (!space || !video) return webm;
    const pixels = children(video);
    const width = uint(pixels.find((e) => e.id === 0xB0));
    const height = width * 3 / 4;
    const added = [0x54, 0xB0, 0x82, width >> 8, width & 0xFF, 0x54, 0xBA, 0x82, height >> 8, height & 0xFF];
    const left = space.end - space.start - added.length;  // the Void's bytes that stay
    if (left !== 0 && left < 2) return webm;
    const out = webm.slice();
    // Sizes written again in as many bytes as before.
    const setSize = (e, size) => {
      if (size >= 2 ** (7 * e.sizeLength) - 1) throw new Error('no room');
      for (let i = e.sizeLength - 1, v = size; i >= 0; i--, v = Math.floor(v / 256))
        out[e.sizeAt + i] = (v % 256) | (i === 0 ? 0x80 >> (e.sizeLength - 1) : 0);
    };
    for (const e of [tracks, entry, video]) setSize(e, e.size + added.length);
    // What lay between the Void and the tracks' end moves back by the bytes added.
    if (seekHead) {
      for (const seek of children(seekHead)) {
        const position = children(seek).find((e) => e.id === kSeekPosition);
        const value = position && uint(position);
        if (position && value > space.start - segment.data && value < tracks.end - segment.data) {
          for (let i = position.end - 1, v = value - added.length; i >= position.data; i--, v = Math.floor(v / 256))
            out[i] = v % 256;
        }
      }
    }
    const voidBytes = left ? [kVoid, 0x80 | 0, ...new Array(left - 2).fill(0)] : [];
    if (left) {
      if (left - 2 > 126) return webm;
      voidBytes[1] = 0x80 | (left - 2);
    }
    const result = new Uint8Array(webm.length);
    result.set(out.subarray(0, space.start));
    result.set(voidBytes, space.start);
    result.set(out.subarray(space.end, video.end), space.start + left);
    result.set(added, video.end - added.length);
    result.set(out.subarray(video.end), video.end);
    return result;
  } catch (e) {
    return webm;
  }
}

// Esc pressed and released for the program, for screens with no keyboard,
// once the program listens to its keyboard.
function pressEsc() {
  if (!run || run.stopped || !run.instance) return;
  run.instance._spin3ds_leave();
}

// Keys the program never needs, left to the browser: Tab and Shift+Tab move
// the focus on, F5 reloads, F6 goes to the address bar, and so do the
// browser's shortcuts with Ctrl, Alt or Meta (Alt+Enter, the window's
// fullscreen hotkey, excepted).
function forTheBrowser(event) {
  if (event.code === 'Tab' || event.code === 'F5' || event.code === 'F6') return true;
  if (/^(Control|Alt|Meta|Shift)(Left|Right)$/.test(event.code)) return false;
  return event.ctrlKey || event.metaKey || (event.altKey && event.code !== 'Enter');
}

function onKey(event, pressed) {
  if (event.code === 'F11') {
    if (pressed && !event.repeat) toggleFullscreen();
    event.preventDefault();
    return;
  }
  const usage = kUsages.get(event.code);
  if (usage === undefined || !run || run.stopped || !run.instance) return;
  // A release of a key the program was told is down still reaches it.
  if (forTheBrowser(event) && !(!pressed && run.held.has(event.code))) return;
  // The modifiers alone reach the program, but are not kept from the
  // browser: the shortcut they start is the browser's.
  if (!/^(Control|Alt|Meta)(Left|Right)$/.test(event.code)) event.preventDefault();
  // Only keys passed on as down are released, and once: none released
  // already at a blur, none pressed before the run could take it.
  if (pressed) run.held.set(event.code, usage);
  else if (!run.held.delete(event.code)) return;
  const hotkey = run.instance._spin3ds_key(usage, pressed, event.repeat, event.altKey);
  if (hotkey === known.toggleFullscreen) toggleFullscreen();
  if (hotkey === known.screenshot) screenshot();
}

// The page hears no release of a key let go while the canvas has not the
// focus, so whatever is down then is released at once: the program never
// sees a key stuck down.
function releaseHeld() {
  if (!run || run.stopped || !run.instance) return;
  for (const usage of run.held.values()) run.instance._spin3ds_key(usage, false, false, false);
  run.held.clear();
}

const note = document.getElementById('note');
// Files picked with this ticked go to the program unchanged, as the native
// tools' --as-is gives them.
const asIsBox = document.getElementById('as-is');
const downloadLink = document.getElementById('download');
let picks = 0;

// The one line on the last files picked, and data-picked counting the picks
// that have come to an end (for the tests).
function setNote(text, outcome) {
  note.textContent = known ? known.printable(text) : text;
  if (outcome) {
    body.dataset.outcome = outcome;
    body.dataset.picked = String(picks);
  }
}

// The converted model as a download, for the DOS program; null takes it away.
function offerDownload(bytes) {
  if (downloadLink.href) URL.revokeObjectURL(downloadLink.href);
  downloadLink.removeAttribute('href');
  downloadLink.hidden = !bytes;
  if (bytes) downloadLink.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
}

// convert.js, fetched when files are first picked: a visit that picks none
// never loads it.
let converter = null;
function loadConverter() {
  if (!converter) {
    converter = new Promise((resolve, reject) => {
      const script = document.createElement('script');
      script.src = 'convert.js';
      script.onload = resolve;
      script.onerror = () => {
        converter = null;
        reject(new Error('convert.js'));
      };
      document.head.appendChild(script);
    });
  }
  return converter;
}
const kConversionNotLoaded = ': the conversion could not be loaded (the page is offline and has not ' +
    'converted before): try again online';

// Files that cannot be shown leave the run going as it was.
function useFiles(files) {
  if (!files || files.length === 0) return;
  const pick = ++picks;
  loadConverter().catch(() => {
    throw new Error(files[0].name + kConversionNotLoaded);
  }).then(() => chooseModel(files, asIsBox.checked, (stage) => {
    if (pick === picks) setNote(stage[0].toUpperCase() + stage.slice(1) + '\u2026');
  })).then((chosen) => {
    if (pick !== picks) return;
    model = chosen.bytes;
    modelLabel = chosen.name;
    offerDownload(chosen.converted ? chosen.bytes : null);
    setNote(chosen.line, chosen.converted ? 'converted' : 'as-is');
    start();
  }, (e) => {
    if (pick === picks) setNote(e.message, 'refused');
  });
}

// Only a plain name beside the page is fetched; a missing one gives null,
// which leaves the machine's folder empty, as a PC without the file.
function fetchPageFile(name) {
  return (/^\w[\w.-]*$/.test(name) ? fetch(name).then((r) => (r.ok ? r.arrayBuffer() : null))
                                   : Promise.resolve(null))
      .catch(() => null)
      .then((bytes) => (bytes ? new Uint8Array(bytes) : null));
}

function useBundled() {
  ++picks;
  if (converter) converter.then(endConversion, () => {});
  fetchPageFile(known.modelFile).then((bytes) => {
    model = bytes;
    modelLabel = known.modelFile;
    offerDownload(null);
    setNote('', 'bundled');
    start();
  });
}

canvas.addEventListener('keydown', (e) => onKey(e, true));
canvas.addEventListener('keyup', (e) => onKey(e, false));
canvas.addEventListener('click', () => canvas.focus());
canvas.addEventListener('focus', () => body.classList.add('keys'));
canvas.addEventListener('blur', () => body.classList.remove('keys'));
canvas.addEventListener('blur', releaseHeld);
window.addEventListener('blur', releaseHeld);
document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
document.getElementById('screenshot').addEventListener('click', screenshot);
document.getElementById('again').addEventListener('click', start);
document.getElementById('bundled').addEventListener('click', useBundled);
document.getElementById('end').addEventListener('click', pressEsc);
recordButton.addEventListener('click', toggleRecording);
// After a button has done its work the keys go back to the picture, so that
// Esc and the hotkeys work at once.
document.getElementById('bar').addEventListener('click', (e) => {
  if (e.target.closest('button')) canvas.focus();
});
// The picker's button opens the file input's dialog, which the keyboard
// reaches as any button.
document.getElementById('pick').addEventListener('click', (e) => {
  e.stopPropagation();  // the keys go back to the picture with the files
  document.getElementById('model').click();
});
document.getElementById('model').addEventListener('cancel', () => canvas.focus());
document.getElementById('model').addEventListener('change', (e) => {
  useFiles(Array.from(e.target.files));
  e.target.value = '';
});
document.addEventListener('dragover', (e) => { e.preventDefault(); body.classList.add('dragging'); });
document.addEventListener('dragleave', () => body.classList.remove('dragging'));
document.addEventListener('drop', (e) => {
  e.preventDefault();
  body.classList.remove('dragging');
  useFiles(Array.from(e.dataTransfer.files));
});
// A hidden page holds the run at its next sleep; it goes on when shown.
document.addEventListener('visibilitychange', () => {
  if (document.hidden) releaseHeld();
  else if (run && run.sleeping) {
    const go = run.sleeping;
    run.sleeping = null;
    go();
  }
});
// The frame rate as the page draws it, once a second.
let rateSince = performance.now();
let rateFrames = 0;
setInterval(() => {
  const now = performance.now();
  const running = run && !run.stopped && body.dataset.state === 'running';
  fpsLine.textContent = running ? ((framesShown - rateFrames) * 1000 / (now - rateSince)).toFixed(1) + ' fps' : '';
  rateSince = now;
  rateFrames = framesShown;
}, 1000);
// The picture takes the room the bar leaves, at every change of either: the
// window's size, fullscreen, a bar that wraps to more rows for a long line.
new ResizeObserver(fitScreen).observe(screenBox);
fitScreen();

if (location.protocol === 'file:') {
  setStatus('Cannot run: ' + kServeOverHttp + '.');
} else {
  // Kept by the service worker, the page works offline after this visit.
  if ('serviceWorker' in navigator) navigator.serviceWorker.register('sw.js').catch(() => {});
  // The page fails as a run does when it cannot load its program.
  pageFacts().then((facts) => {
    known = facts;
    canvas.width = facts.width;
    canvas.height = facts.height;
    image = context.createImageData(facts.width, facts.height);
    downloadLink.download = facts.modelFile;
    downloadLink.textContent = 'Download ' + facts.modelFile;
    const name = modelParam || facts.modelFile;
    return fetchPageFile(name).then((bytes) => {
      model = bytes;
      modelLabel = name;
    });
  }).then(start, () => start());
}
