// Choosing the model for the files the user picked or dropped, judged as
// the native tools judge them, in a worker loaded only then: a file cut
// short is refused, one the program takes as it is and shows well goes to
// it untouched, anything else is converted. The worker is given up after a
// time limit so a file that makes the import library loop never holds the
// page. Asked for as it is, the file goes to the program unchanged.
'use strict';

// Files that come beside a model rather than being one (materials, buffers,
// textures): the model is named by the first file that is none of these.
const kSideFile = /\.(mtl|bin|png|jpe?g|gif|bmp|tga|tiff?|dds|ktx2?|webp|hdr)$/i;

let conversion = null;  // the worker converting now, if any

// The rest of the one line after the file's name, when the conversion fails
// for want of its libraries, of memory, or of a readable file.
const kNotLoaded = ': the conversion could not be loaded (the page is offline and has not converted ' +
    'before, or the site\'s security policy blocks it): try again online';
const kTooLarge = ' is too large to convert in the page (it ran out of memory): ' +
    'spin3ds-convert on a computer takes it';
const kCrashed = ' looks damaged or cut short (the import library crashed on it)';
const kOutOfMemory = /out of memory|\bOOM\b|enlarge memory|allocation failed|could not allocate/i;

// The seconds a conversion may take: enough for big files on a slow machine.
function timeLimit(bytes) {
  const given = parseFloat(new URLSearchParams(location.search).get('time-limit'));
  return given > 0 ? given : 20 + 2 * bytes / 1e6;
}


// Ends the conversion going on, if any: its files are no longer wanted.
function endConversion() {
  if (conversion) conversion.terminate();
  conversion = null;
}

// Resolves to {bytes, name, line, converted} for the model to run, or
// rejects with an Error whose message is the one line to show. asIs hands
// the model file over unchanged, unjudged; onStage hears what the
// conversion is doing. A new call ends the conversion of the last one.
async function chooseModel(fileList, asIs, onStage) {
  endConversion();
  const files = Array.from(fileList).sort((a, b) => kSideFile.test(a.name) - kSideFile.test(b.name));
  const name = files[0].name;
  if (kSideFile.test(name))
    throw new Error(name + ' is a file that comes beside a model (a texture, material or buffer): ' +
                    'pick the model file with it');
  onStage('reading ' + name);
  let read;
  try {
    read = await Promise.all(files.map(async (f) => ({name: f.name, bytes: new Uint8Array(await f.arrayBuffer())})));
  } catch (e) {
    throw new Error(name + ' cannot be read: check that the file is still there and pick it again');
  }
  const bytes = read[0].bytes;
  if (bytes.length === 0) throw new Error(name + ' is empty: pick a model file');
  if (asIs) return {bytes, name, line: name + ': given to the program as it is, unchecked', converted: false};
  const result = await inWorker(read, name, onStage);
  if (result.asIs) return {bytes, name, line: name + ': the program takes it as it is', converted: false};
  return {bytes: result.file, name, converted: true, line: result.line};
}

function inWorker(files, name, onStage) {
  const size = files.reduce((sum, f) => sum + f.bytes.length, 0);
  const seconds = timeLimit(size);
  return new Promise((resolve, reject) => {
    const worker = new Worker('convert_worker.js');
    conversion = worker;
    const end = () => {
      clearTimeout(timer);
      worker.terminate();
      if (conversion === worker) conversion = null;
    };
    let loaded = false;  // the worker has its libraries
    // The import library's heap (2 GB) holds the meshes of files of many
    // times this size: a smaller file that exhausts it claims more than it
    // holds.
    const tooLarge = size > 16e6 ? kTooLarge : kCrashed;
    const fail = (why) => {
      end();
      reject(new Error(name + why));
    };
    // A worker that fails before it has its libraries could not load them;
    // one that runs out of memory on the file says so or dies of it.
    const crashed = (what) => {
      if (!loaded) return fail(kNotLoaded);
      fail(kOutOfMemory.test(what || '') ? tooLarge : kCrashed);
    };
    const timer = setTimeout(() => {
      if (conversion !== worker) return;  // ended by a newer pick
      fail(' was given up after ' + Math.round(seconds) + ' s of converting: it may be damaged; ' +
           'try another copy or format');
    }, seconds * 1000);
    worker.onerror = (e) => {
      e.preventDefault();
      crashed(e.message);
    };
    worker.onmessage = ({data}) => {
      if (data.loaded) return (loaded = true);
      if (data.stage) return onStage(data.stage);
      if (data.unloadable) return fail(kNotLoaded);
      if (data.tooLarge) return fail(tooLarge);
      if (data.crashed) return crashed(data.crashed);
      end();
      if (data.refused) reject(new Error(name + ' ' + data.refused));
      else if (data.refusedLine) reject(new Error(data.refusedLine));
      else resolve(data);
    };
    worker.postMessage({files});
  });
}
