// The page's conversion, in a worker of its own so that the page stays
// responsive and a file that makes the import library loop can be stopped.
// The native converter's steps, compiled in, first judge the file as the
// native tools do (cut short, or taken by the program as it is and shown
// well); only a file to convert loads the import library, which reads it,
// and the steps mend, simplify (with the npm simplifier), place, write and
// check the model and say how faithful it is. Each conversion has a fresh
// worker.
'use strict';

// A failure the user can act on: the rest of the one line that the page
// shows after the file's name.
class Refusal extends Error {}
const kDamaged = 'looks damaged or cut short: save it again from the program that made it';
// The extensions of the common model formats: a file named so that the
// import library cannot read is taken to be damaged.
const kModelName = /\.(3ds|obj|stl|ply|gltf|glb|fbx|dae|off|x|lwo|lws|ase|ms3d|md2|md3|ac|blend|3mf|amf|b3d|smd)$/i;

// What went wrong, for the page's one line: the libraries could not be
// loaded (fetched offline, or compiled under a Content Security Policy
// without 'unsafe-eval', which the import library's JavaScript needs), the
// file needed more memory than a page has, or the import library failed on
// it (damaged).
const kOutOfMemory = /out of memory|\bOOM\b|enlarge memory|Array buffer allocation failed|Invalid array length|could not allocate/i;

onmessage = ({data}) => {
  work(data.files).then((result) => postMessage(result), (e) => {
    if (e && e.unloadable) postMessage(e);
    else if (e instanceof Refusal) postMessage({refused: e.message});
    else if (kOutOfMemory.test(String((e && e.message) || e)) || e instanceof RangeError) postMessage({tooLarge: true});
    else postMessage({crashed: String((e && e.message) || e)});
  });
};

function stage(text) { postMessage({stage: text}); }

// Scripts the worker could not load make the conversion unloadable.
async function loading(what) {
  try {
    return await what();
  } catch (e) {
    throw {unloadable: String((e && e.message) || e)};
  }
}

async function work(files) {
  await loading(() => importScripts('spin3ds-convert.js'));
  postMessage({loaded: true});
  const name = files[0].name;
  stage('checking ' + name + ' with the program\'s loader');
  const judged = await judge(files[0]);
  if (judged.refused) return {refusedLine: judged.refused};
  if (judged.taken && !judged.scaled) return {asIs: true};
  const libraries = await loading(load);
  const read = readScene(libraries.importer, files);
  stage('simplifying and checking with the program\'s loader');
  const placed = await place(libraries.simplifier, read);
  // The converter's own words, as the native tools print them.
  return {file: placed.file, line: judged.scaled || name + ': ' + placed.outcome,
          repeated: placed.repeated, reversed: placed.reversed};
}

async function load() {
  importScripts('assimpjs.js');
  const [importer, {MeshoptSimplifier: simplifier}] =
      await Promise.all([assimpjs(), import('./meshopt_simplifier.js')]);
  await simplifier.ready;
  return {importer, simplifier};
}

// What the native tools make of the file before any import: {refused} (the
// line, for a file cut short), or whether the program takes it as it is
// ({taken}) and, when it shows it badly, the line saying it is fitted
// ({scaled}).
function judge(file) {
  return new Promise((resolve, reject) => {
    Spin3dsConvert({
      print() {},
      printErr() {},
      judged: resolve,
      onAbort: (what) => reject(new Error(String(what))),
    }).then((module) => {
      const name = new TextEncoder().encode(file.name + '\0');
      const nameAt = module._malloc(name.length);
      const bytesAt = module._malloc(file.bytes.length);
      module.HEAPU8.set(name, nameAt);
      module.HEAPU8.set(file.bytes, bytesAt);
      module._spin3ds_judge(nameAt, bytesAt, file.bytes.length);
    }, reject);
  });
}

// The files as one scene, flattened into one mesh in world coordinates:
// every node's transform applied, mirrored placements turned back.
function readScene(importer, files) {
  const list = new importer.FileList();
  for (const file of files) list.AddFile(file.name, file.bytes);
  const result = importer.ConvertFileList(list, 'assjson');
  if (!result.IsSuccess() || result.FileCount() === 0) {
    // A glTF's buffers are often files of their own.
    if (/\.gltf$/i.test(files[0].name) && files.length === 1)
      throw new Refusal('cannot be read on its own: pick it together with the .bin files beside it');
    if (kModelName.test(files[0].name)) throw new Refusal(kDamaged);
    throw new Refusal('is not a model file the page can read: pick an OBJ, STL, PLY, glTF, 3DS or ' +
                      'other mesh file, with its .mtl or .bin files beside it');
  }
  let scene;
  try {
    scene = JSON.parse(new TextDecoder().decode(result.GetFile(0).GetContent()));
  } catch (e) {
    throw new Refusal(kDamaged);  // numbers that are not numbers
  }
  const xyz = [];
  const corners = [];
  const addNode = (node, parent) => {
    const m = multiply(parent, node.transformation);
    const mirrored = determinant(m) < 0;
    for (const index of node.meshes || []) {
      const mesh = scene.meshes[index];
      if (!mesh || !(mesh.primitivetypes & 4) || !mesh.vertices) continue;  // triangles only
      const base = xyz.length / 3;
      const count = mesh.vertices.length / 3;
      for (let v = 0; v < mesh.vertices.length; v += 3) {
        const [x, y, z] = [mesh.vertices[v], mesh.vertices[v + 1], mesh.vertices[v + 2]];
        xyz.push(m[0] * x + m[1] * y + m[2] * z + m[3], m[4] * x + m[5] * y + m[6] * z + m[7],
                 m[8] * x + m[9] * y + m[10] * z + m[11]);
      }
      for (const face of mesh.faces || []) {
        if (face.length !== 3) continue;
        if (!face.every((c) => Number.isInteger(c) && c >= 0 && c < count))
          throw new Refusal(kDamaged);  // a corner that is no vertex
        corners.push(base + face[0], base + (mirrored ? face[2] : face[1]),
                     base + (mirrored ? face[1] : face[2]));
      }
    }
    for (const child of node.children || []) addNode(child, m);
  };
  addNode(scene.rootnode, [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);
  if (corners.length === 0) throw new Refusal('holds no triangles to show: pick a model with surfaces');
  return {xyz: Float32Array.from(xyz), corners: Uint32Array.from(corners)};
}

// Row-major 4x4 matrices, as the import library writes them.
function multiply(a, b) {
  const m = new Array(16).fill(0);
  for (let r = 0; r < 4; r++)
    for (let c = 0; c < 4; c++)
      for (let k = 0; k < 4; k++) m[r * 4 + c] += a[r * 4 + k] * b[k * 4 + c];
  return m;
}

function determinant(m) {
  return m[0] * (m[5] * m[10] - m[6] * m[9]) - m[1] * (m[4] * m[10] - m[6] * m[8]) +
         m[2] * (m[4] * m[9] - m[5] * m[8]);
}

// The native converter's steps after the import.
function place(simplifier, mesh) {
  return new Promise((resolve, reject) => {
    Spin3dsConvert({
      print() {},
      printErr() {},
      converted: resolve,
      refused: (problem) => reject(new Refusal(problem)),
      onAbort: (what) => reject(new Error(String(what))),
    }).then((module) => {
      module.simplifier = simplifier;
      const xyz = module._malloc(mesh.xyz.byteLength);
      const corners = module._malloc(mesh.corners.byteLength);
      module.HEAPF32.set(mesh.xyz, xyz / 4);
      module.HEAPU32.set(mesh.corners, corners / 4);
      module._spin3ds_fit(xyz, mesh.xyz.length / 3, corners, mesh.corners.length / 3);
    }, reject);
  });
}
