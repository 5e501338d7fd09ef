// The 3DS loader: walks the chunk tree of the model file, keeps the meshes
// of the objects the filter selects and scales every coordinate into the
// world's range. All state lives in one static load context.
#include "loader/loader.h"

#include "loader/upcase.h"
#include "pc/platform.h"

char ObjectNameFilter[OBJECT_FILTER_ENTRIES][256];

namespace {

const uint16_t ID_MAIN = 0x4D4D;
const uint16_t ID_EDITOR = 0x3D3D;
const uint16_t ID_OBJECT = 0x4000;
const uint16_t ID_KEYFRAMER = 0xB000;
const uint16_t ID_MESH = 0x4100;
const uint16_t ID_LIGHT = 0x4600;
const uint16_t ID_CAMERA = 0x4700;
const uint16_t ID_VERTICES = 0x4110;
const uint16_t ID_FACES = 0x4120;
// An object's (a mesh's) parts have the ids above its own, up to these.
const uint16_t ID_LAST_OBJECT_PART = 0x4FFF;
const uint16_t ID_LAST_MESH_PART = 0x41FF;

const uint16_t LIGHT_BYTES = 12;
const uint16_t CAMERA_BYTES = 32;
const uint16_t HEADER_BYTES = 6;
const uint16_t VERTEX_BYTES = 12;
const uint16_t FACE_BYTES = 8;
const int NAME_LENGTH = 255;

const char MSG_VERTICES[] = "Too many coordinates. Increase ARRAY_MAXCOORDS constant.";
const char MSG_FACES[] = "Too many faces. Increase ARRAY_MAXFACES constant.";
const char MSG_RANGE[] = "Coordinates too large for world. Increase DIVFACTOR constant.";
const char MSG_MISSING_VERTEX[] = "Face refers to a missing vertex. Check the model file.";

// The load context of the one LoadModel call in progress. DOS has no "tell",
// so Position follows every read and seek.
struct LoadContext {
  pc::FileHandle File;
  bool FileOpen;
  uint32_t Position;
  float Divisor;
  FaceRecord* Faces;
  uint16_t MaxFace;
  ModelVertex* Vertices;
  uint16_t MaxVertex;
  uint16_t* FaceCount;
  uint16_t* VertexCount;
  uint16_t FirstVertex;
};

LoadContext Ctx;
char FileName[NAME_LENGTH + 1];
char ObjectName[NAME_LENGTH + 1];
// A message that names the file: the longest name and the longest suffix.
char MessageLine[NAME_LENGTH + 32];

struct ChunkHeader {
  uint16_t Id;
  uint32_t Length;
};

void CloseModel() {
  if (Ctx.FileOpen) {
    pc::CloseFile(Ctx.File);
    Ctx.FileOpen = false;
  }
}

[[noreturn]] void Fail(const char* message) {
  CloseModel();
  pc::WriteLine(message);
  pc::Exit(0);
}

// Writes "<prefix><file name><suffix>" as one line.
void WriteNamed(const char* prefix, const char* suffix) {
  int n = 0;
  for (const char* s = prefix; *s; ++s) MessageLine[n++] = *s;
  for (const char* s = FileName; *s; ++s) MessageLine[n++] = *s;
  for (const char* s = suffix; *s; ++s) MessageLine[n++] = *s;
  MessageLine[n] = 0;
  pc::WriteLine(MessageLine);
}

[[noreturn]] void FailEndsEarly() {
  CloseModel();
  WriteNamed("", " ends too early.");
  pc::Exit(0);
}

bool ReadBytes(void* buffer, uint16_t count) {
  int32_t got = pc::ReadFile(Ctx.File, buffer, count);
  if (got > 0) Ctx.Position += static_cast<uint32_t>(got);
  return got == static_cast<int32_t>(count);
}

// For data the file promised: running out of it ends the program.
void ReadOrFail(void* buffer, uint16_t count) {
  if (!ReadBytes(buffer, count)) FailEndsEarly();
}

void SeekTo(uint32_t position) {
  pc::SeekFile(Ctx.File, position);  // failures show up as a short next read
  Ctx.Position = position;
}

uint16_t Word(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

uint32_t DoubleWord(const uint8_t* p) {
  return static_cast<uint32_t>(Word(p)) | (static_cast<uint32_t>(Word(p + 2)) << 16);
}

float Single(const uint8_t* p) {
  union {
    uint32_t Bits;
    float Value;
  } u;
  u.Bits = DoubleWord(p);
  return u.Value;
}

// One step of every walk: the next header, if it can be read and is worth
// following. A length below the header's own size, or one whose end wraps
// around, would stand the walk still or send it back, so it ends the level.
bool NextChunk(uint16_t firstId, uint16_t lastId, ChunkHeader& chunk, uint32_t& end) {
  uint32_t start = Ctx.Position;
  uint8_t raw[HEADER_BYTES];
  if (!ReadBytes(raw, HEADER_BYTES)) return false;
  chunk.Id = Word(raw);
  chunk.Length = DoubleWord(raw + 2);
  if (chunk.Id < firstId || chunk.Id > lastId) return false;
  end = start + chunk.Length;
  return chunk.Length >= HEADER_BYTES && end > start;
}

void ReadName(char* name) {
  int n = 0;
  for (;;) {
    char c;
    ReadOrFail(&c, 1);
    if (c == 0) break;
    if (n < NAME_LENGTH) name[n++] = c;
  }
  name[n] = 0;
}

bool Selected() {
  for (int i = 0; i < OBJECT_FILTER_ENTRIES; ++i) {
    const char* entry = ObjectNameFilter[i];
    if (entry[0] == 0) return false;
    if (entry[0] == '*' && entry[1] == 0) return true;
    int k = 0;
    while (entry[k] != 0 && entry[k] == ObjectName[k]) ++k;
    if (entry[k] == ObjectName[k]) return true;
  }
  return false;
}

// The quotient is truncated toward zero, so |t| <= COORDINATE_LIMIT exactly
// when |q| < COORDINATE_LIMIT + 1; written this way a NaN or an infinity
// fails the test too.
int16_t Scale(float c) {
  const double bound = COORDINATE_LIMIT + 1.0;
  double q = static_cast<double>(c) / static_cast<double>(Ctx.Divisor);
  if (!(q > -bound && q < bound)) Fail(MSG_RANGE);
  return static_cast<int16_t>(q);
}

void ReadVertexList() {
  uint8_t raw[VERTEX_BYTES];
  ReadOrFail(raw, 2);
  int16_t count = static_cast<int16_t>(Word(raw));
  for (int16_t i = 0; i < count; ++i) {
    uint16_t& stored = *Ctx.VertexCount;
    if (stored > Ctx.MaxVertex) Fail(MSG_VERTICES);
    ReadOrFail(raw, VERTEX_BYTES);
    int16_t x = Scale(Single(raw));
    int16_t y = Scale(Single(raw + 4));
    int16_t z = Scale(Single(raw + 8));
    ModelVertex& v = Ctx.Vertices[stored];
    v.X = x;
    v.Y = y;
    v.Z = z;
    ++stored;
  }
}

void ReadFaceList() {
  uint8_t raw[FACE_BYTES];
  ReadOrFail(raw, 2);
  uint16_t count = Word(raw);
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t& stored = *Ctx.FaceCount;
    if (stored > Ctx.MaxFace) Fail(MSG_FACES);
    ReadOrFail(raw, FACE_BYTES);
    FaceRecord& f = Ctx.Faces[stored];
    f.Vertex1 = static_cast<uint16_t>(Word(raw) + Ctx.FirstVertex);
    f.Vertex2 = static_cast<uint16_t>(Word(raw + 2) + Ctx.FirstVertex);
    f.Vertex3 = static_cast<uint16_t>(Word(raw + 4) + Ctx.FirstVertex);
    ++stored;
  }
}

// Fixing FirstVertex on entry lets the face list come before or after the
// vertex list of its mesh.
void WalkMesh() {
  Ctx.FirstVertex = *Ctx.VertexCount;
  ChunkHeader chunk;
  uint32_t end;
  while (NextChunk(ID_MESH + 1, ID_LAST_MESH_PART, chunk, end)) {
    if (chunk.Id == ID_VERTICES) ReadVertexList();
    if (chunk.Id == ID_FACES) ReadFaceList();
    SeekTo(end);
  }
}

void WalkObject() {
  char* name = ObjectName;
  ReadName(name);
  UpperCase(name, name);
  if (!Selected()) return;
  ChunkHeader chunk;
  uint32_t end;
  uint8_t discard[CAMERA_BYTES];
  while (NextChunk(ID_OBJECT + 1, ID_LAST_OBJECT_PART, chunk, end)) {
    if (chunk.Id == ID_MESH) WalkMesh();
    if (chunk.Id == ID_LIGHT) ReadOrFail(discard, LIGHT_BYTES);
    if (chunk.Id == ID_CAMERA) ReadOrFail(discard, CAMERA_BYTES);
    SeekTo(end);
  }
}

// A keyframer chunk ends the editor walk where it stands; the top level
// then moves on from the end of the editor chunk.
void WalkEditor() {
  ChunkHeader chunk;
  uint32_t end;
  while (NextChunk(0, 0xFFFF, chunk, end)) {
    if (chunk.Id == ID_KEYFRAMER) return;
    if (chunk.Id == ID_OBJECT) WalkObject();
    SeekTo(end);
  }
}

// Shifted indices may point past the stored vertices (or wrap); the renderer
// indexes its arrays with them unchecked, so such a file is refused whole.
void CheckFaces() {
  for (uint16_t i = 0; i < *Ctx.FaceCount; ++i) {
    const FaceRecord& f = Ctx.Faces[i];
    uint16_t n = *Ctx.VertexCount;
    if (f.Vertex1 >= n || f.Vertex2 >= n || f.Vertex3 >= n) Fail(MSG_MISSING_VERTEX);
  }
}

}  // namespace

void LoaderInit() { ObjectNameFilter[0][0] = 0; }

bool LoadModel(const char* fileName, float divisor, FaceRecord* faces, uint16_t maxFace,
               ModelVertex* vertices, uint16_t maxVertex, uint16_t& faceCount,
               uint16_t& vertexCount) {
  int n = 0;
  bool dot = false;
  for (; n < NAME_LENGTH && fileName[n] != 0; ++n) {
    FileName[n] = fileName[n];
    if (fileName[n] == '.') dot = true;
  }
  for (const char* ext = dot ? "" : ".3DS"; *ext && n < NAME_LENGTH; ++ext) FileName[n++] = *ext;
  FileName[n] = 0;

  if (!pc::OpenFile(FileName, &Ctx.File)) {
    WriteNamed("Cannot open ", ".");
    return false;
  }
  Ctx.FileOpen = true;
  Ctx.Position = 0;
  Ctx.Divisor = divisor;
  Ctx.Faces = faces;
  Ctx.MaxFace = maxFace;
  Ctx.Vertices = vertices;
  Ctx.MaxVertex = maxVertex;
  Ctx.FaceCount = &faceCount;
  Ctx.VertexCount = &vertexCount;
  vertexCount = 0;
  faceCount = 0;
  for (int i = 0; i < OBJECT_FILTER_ENTRIES; ++i)
    UpperCase(ObjectNameFilter[i], ObjectNameFilter[i]);

  uint8_t raw[HEADER_BYTES];
  if (!ReadBytes(raw, HEADER_BYTES) || Word(raw) != ID_MAIN) {
    CloseModel();
    WriteNamed("", " is not a 3DS file.");
    return false;
  }
  // The main chunk's length is never trusted: the walk goes on over
  // whatever follows it until a header cannot be read.
  ChunkHeader chunk;
  uint32_t end;
  while (NextChunk(0, 0xFFFF, chunk, end)) {
    if (chunk.Id == ID_EDITOR) WalkEditor();
    SeekTo(end);
  }
  CloseModel();
  if (vertexCount == 0 || faceCount == 0) {
    WriteNamed("", " holds no triangle mesh.");
    return false;
  }
  CheckFaces();
  return true;
}
