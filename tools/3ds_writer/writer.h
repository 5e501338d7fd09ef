// A 3DS file writer for fixtures and tools: builds a file chunk by chunk,
// fills in chunk lengths when a chunk is closed, and can write any id with
// any (even wrong) length so broken files are as easy to make as good ones.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace tds {

// Chunk ids the loader knows, and a few it steps over. Written here apart
// from the loader's own on purpose: fixtures made with these check the
// loader independently.
enum : uint16_t {
  MAIN = 0x4D4D,
  EDITOR = 0x3D3D,
  OBJECT = 0x4000,
  MESH = 0x4100,
  VERTICES = 0x4110,
  FACES = 0x4120,
  FACE_MATERIAL = 0x4130,
  LIGHT = 0x4600,
  CAMERA = 0x4700,
  MATERIAL = 0xAFFF,
  MATERIAL_NAME = 0xA000,
  KEYFRAMER = 0xB000,
  OBJECT_NODE = 0xB002,
  CAMERA_NODE = 0xB003,
  TARGET_NODE = 0xB004,
  KEYFRAMER_HEADER = 0xB00A,
  NODE_HEADER = 0xB010,
  INSTANCE_NAME = 0xB011,
  POSITION_TRACK = 0xB020,
};

struct Vertex {
  float x, y, z;
};

struct Face {
  uint16_t a, b, c;
  uint16_t flags = 0;
};

class Writer {
 public:
  // Opens a chunk; End writes its length, counted from its header.
  Writer& Begin(uint16_t id);
  Writer& End();
  // Closes the innermost chunk but stores length instead of the real one.
  Writer& EndWithLength(uint32_t length);

  // Plain data, little-endian, at the current place.
  Writer& U8(uint8_t value);
  Writer& U16(uint16_t value);
  Writer& U32(uint32_t value);
  Writer& Float(float value);
  Writer& Bytes(const std::vector<uint8_t>& bytes);
  // The characters of name and a zero byte (zero = false leaves it off).
  Writer& Name(const std::string& name, bool zero = true);

  // A complete chunk: header with the real length, then payload.
  Writer& Chunk(uint16_t id, const std::vector<uint8_t>& payload = {});
  // A complete chunk whose header states length, whatever the payload is.
  Writer& RawChunk(uint16_t id, uint32_t length, const std::vector<uint8_t>& payload = {});

  // Open chunks with their fixed opening data; close each with End.
  Writer& Main() { return Begin(MAIN); }
  Writer& Editor() { return Begin(EDITOR); }
  Writer& Object(const std::string& name) { return Begin(OBJECT).Name(name); }
  Writer& Mesh() { return Begin(MESH); }
  Writer& Keyframer() { return Begin(KEYFRAMER); }

  // Complete chunks.
  Writer& VertexList(const std::vector<Vertex>& vertices);
  Writer& FaceList(const std::vector<Face>& faces);
  // A face list with a face material chunk nested behind its records.
  Writer& FaceList(const std::vector<Face>& faces, const std::string& material);
  Writer& FaceMaterial(const std::string& material, const std::vector<uint16_t>& faces);
  // Light: position (12 bytes). Camera: position, target, roll, lens (32).
  Writer& Light(const Vertex& position);
  Writer& Camera(const Vertex& position, const Vertex& target, float roll = 0.0f,
                 float lens = 50.0f);
  // A material chunk holding only its name.
  Writer& Material(const std::string& name);
  // The keyframer's own header: revision, the scene's name, its last frame.
  Writer& KeyframerHeader(const std::string& scene, uint32_t last_frame);
  // A keyframer node (OBJECT_NODE, CAMERA_NODE or TARGET_NODE) that places
  // the named object at one position for the whole animation. parent is the
  // index of the parent node, -1 for none; an instance name makes the node
  // a further copy of an object that another node places already.
  Writer& Node(uint16_t id, const std::string& object, int16_t parent, const Vertex& position,
               const std::string& instance = "");

  // The bytes so far; chunks still open have length 0 in their header.
  const std::vector<uint8_t>& Data() const { return data_; }
  size_t Size() const { return data_.size(); }
  // Drops everything from byte size on, to make a file end early.
  Writer& Truncate(size_t size);
  bool Save(const std::string& path) const;

 private:
  void PatchLength(size_t at, uint32_t length);
  std::vector<uint8_t> data_;
  std::vector<size_t> open_;  // header offsets of the open chunks
};

bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes);

// A whole file with one object holding one mesh: xyz holds three floats per
// vertex, corners three indices per face (flags 0).
std::vector<uint8_t> MeshFile(const std::vector<float>& xyz, const std::vector<uint16_t>& corners,
                              const std::string& name = "Object");
bool SaveMeshFile(const std::string& path, const std::vector<float>& xyz,
                  const std::vector<uint16_t>& corners, const std::string& name = "Object");

}  // namespace tds
