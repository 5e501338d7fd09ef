// Builds 3DS files in memory: open chunks keep the offset of their header
// until End writes the length back into it.
#include "tools/3ds_writer/writer.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <stdexcept>

namespace tds {

// Appends the bytes of a 3DS file to one growing buffer through calls that return the writer, so
// they can be chained. Begin pushes the offset of a new header on a stack, and the data and
// complete-chunk methods append behind it. End pops that offset and fills in the length, so chunks
// close innermost first and a parent's length covers its children. MeshFile runs the whole
// sequence for one mesh, and SaveBytes puts finished bytes on disk.
Writer& Writer::Begin(uint16_t id) {
  open_.push_back(data_.size());
  U16(id);
  return U32(0);
}

Writer& Writer::End() {
  if (open_.empty()) throw std::logic_error("3DS writer: End without Begin");
  // The length counts the 6 header bytes too, so a chunk closed right after Begin gets 6.
  return EndWithLength(static_cast<uint32_t>(data_.size() - open_.back()));
}

Writer& Writer::EndWithLength(uint32_t length) {
  if (open_.empty()) throw std::logic_error("3DS writer: End without Begin");
  PatchLength(open_.back(), length);
  open_.pop_back();
  return *this;
}

void Writer::PatchLength(size_t at, uint32_t length) {
  // Skips the two id bytes and stores the low byte first: 38 becomes 26 00 00 00 in hex. at()
  // throws if Truncate has cut the header away.
  for (int i = 0; i < 4; ++i) data_.at(at + 2 + i) = static_cast<uint8_t>(length >> (8 * i));
}

Writer& Writer::U8(uint8_t value) {
  data_.push_back(value);
  return *this;
}

Writer& Writer::U16(uint16_t value) {
  // Low byte first, so 0x4110 is stored as 10 41; U32 and Float inherit this order.
  U8(static_cast<uint8_t>(value));
  return U8(static_cast<uint8_t>(value >> 8));
}

Writer& Writer::U32(uint32_t value) {
  U16(static_cast<uint16_t>(value));
  return U16(static_cast<uint16_t>(value >> 16));
}

Writer& Writer::Float(float value) {
  uint32_t bits;
  // Copies the bit pattern; a cast would convert the number instead. 1.0f ends up as 00 00 80 3F.
  std::memcpy(&bits, &value, 4);
  return U32(bits);
}

Writer& Writer::Bytes(const std::vector<uint8_t>& bytes) {
  data_.insert(data_.end(), bytes.begin(), bytes.end());
  return *this;
}

Writer& Writer::Name(const std::string& name, bool zero) {
  data_.insert(data_.end(), name.begin(), name.end());
  if (zero) U8(0);
  return *this;
}

Writer& Writer::Chunk(uint16_t id, const std::vector<uint8_t>& payload) {
  return RawChunk(id, static_cast<uint32_t>(6 + payload.size()), payload);
}

Writer& Writer::RawChunk(uint16_t id, uint32_t length, const std::vector<uint8_t>& payload) {
  U16(id);
  U32(length);
  return Bytes(payload);
}

Writer& Writer::VertexList(const std::vector<Vertex>& vertices) {
  Begin(VERTICES).U16(static_cast<uint16_t>(vertices.size()));
  for (const Vertex& v : vertices) Float(v.x).Float(v.y).Float(v.z);
  return End();
}

Writer& Writer::FaceList(const std::vector<Face>& faces) {
  Begin(FACES).U16(static_cast<uint16_t>(faces.size()));
  for (const Face& f : faces) U16(f.a).U16(f.b).U16(f.c).U16(f.flags);
  return End();
}

Writer& Writer::FaceList(const std::vector<Face>& faces, const std::string& material) {
  Begin(FACES).U16(static_cast<uint16_t>(faces.size()));
  std::vector<uint16_t> all;
  for (const Face& f : faces) {
    U16(f.a).U16(f.b).U16(f.c).U16(f.flags);
    // The size is read before the push, so the indices run 0, 1, 2 and the material covers each
    // face.
    all.push_back(static_cast<uint16_t>(all.size()));
  }
  // FACES is still open here, so its length includes the nested chunk: two faces and material "M"
  // give 24 + 14 = 38.
  return FaceMaterial(material, all).End();
}

Writer& Writer::FaceMaterial(const std::string& material, const std::vector<uint16_t>& faces) {
  Begin(FACE_MATERIAL).Name(material).U16(static_cast<uint16_t>(faces.size()));
  for (uint16_t f : faces) U16(f);
  return End();
}

Writer& Writer::Light(const Vertex& p) {
  return Begin(LIGHT).Float(p.x).Float(p.y).Float(p.z).End();
}

Writer& Writer::Camera(const Vertex& p, const Vertex& t, float roll, float lens) {
  Begin(CAMERA).Float(p.x).Float(p.y).Float(p.z);
  return Float(t.x).Float(t.y).Float(t.z).Float(roll).Float(lens).End();
}

Writer& Writer::Material(const std::string& name) {
  return Begin(MATERIAL).Begin(MATERIAL_NAME).Name(name).End().End();
}

Writer& Writer::KeyframerHeader(const std::string& scene, uint32_t last_frame) {
  return Begin(KEYFRAMER_HEADER).U16(5).Name(scene).U32(last_frame).End();
}

Writer& Writer::Node(uint16_t id, const std::string& object, int16_t parent, const Vertex& p,
                     const std::string& instance) {
  Begin(id).Begin(NODE_HEADER).Name(object).U16(0).U16(0);
  // The cast keeps the bits, so a parent of -1 is stored as FF FF.
  U16(static_cast<uint16_t>(parent)).End();
  if (!instance.empty()) Begin(INSTANCE_NAME).Name(instance).End();
  // Track flags, two unused words, one key: frame 0, no spline terms.
  Begin(POSITION_TRACK).U16(0).U32(0).U32(0).U32(1);
  U32(0).U16(0).Float(p.x).Float(p.y).Float(p.z);
  // The first End closes the track, the second the node around it.
  return End().End();
}

Writer& Writer::Truncate(size_t size) {
  // A larger size is ignored, as resize would pad the file with zeros.
  if (size < data_.size()) data_.resize(size);
  return *this;
}

bool Writer::Save(const std::string& path) const { return SaveBytes(path, data_); }

// Written beside the target and renamed over it, so that a write that fails
// half-way (a full disk) leaves an existing file as it was.
bool SaveBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string partial = path + ".partial";
  std::ofstream out(partial, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  // Closing flushes what is still buffered and can itself fail, so the stream is tested only
  // afterwards.
  out.close();
  if (out && std::rename(partial.c_str(), path.c_str()) == 0) return true;
  std::remove(partial.c_str());
  return false;
}

std::vector<uint8_t> MeshFile(const std::vector<float>& xyz, const std::vector<uint16_t>& corners,
                              const std::string& name) {
  std::vector<Vertex> vertices;
  // Adding to i rather than subtracting from size() keeps an empty list from wrapping around. An
  // incomplete last triple is dropped: 7 floats give 2 vertices.
  for (size_t i = 0; i + 2 < xyz.size(); i += 3)
    vertices.push_back({xyz[i], xyz[i + 1], xyz[i + 2]});
  std::vector<Face> faces;
  for (size_t i = 0; i + 2 < corners.size(); i += 3)
    faces.push_back({corners[i], corners[i + 1], corners[i + 2]});
  Writer w;
  w.Main().Editor().Object(name).Mesh();
  w.VertexList(vertices).FaceList(faces);
  // Closes the mesh, object, editor and main chunks, in that order.
  w.End().End().End().End();
  return w.Data();
}

bool SaveMeshFile(const std::string& path, const std::vector<float>& xyz,
                  const std::vector<uint16_t>& corners, const std::string& name) {
  return SaveBytes(path, MeshFile(xyz, corners, name));
}

}  // namespace tds
