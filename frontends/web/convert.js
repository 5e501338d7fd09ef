// Choosing the model for the files the user picked or dropped: a file the
// program takes as it is goes to it untouched; anything else is converted
// in a worker, loaded only then, that is given up after a time limit so a
// file that makes the import library loop never holds the page.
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
// rejects with an Error whose message is the one line to show. accepts(bytes)
// resolves to whether the program takes a file as it is; onStage hears what
// the conversion is doing. A new call ends the conversion of the last one.
async function chooseModel(fileList, accepts, onStage) {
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
  if (read.length === 1 && await accepts(bytes))
    return {bytes, name, line: name + ': the program takes it as it is', converted: false};
  const result = await inWorker(read, name, onStage);
  // The converter's own words, as the native tools print them.
  return {bytes: result.file, name, converted: true, line: name + ': ' + result.outcome};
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
      else resolve(data);
    };
    worker.postMessage({files});
  });
}
