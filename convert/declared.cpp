// Each check reads only as far as it must and says nothing about a file it
// does not understand: the import library is the judge of those.
#include "convert/declared.h"

#include <stdint.h>
#include <string.h>
#include <strings.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <vector>

namespace convert {
namespace {

std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  std::string ext = dot == std::string::npos ? "" : path.substr(dot + 1);
  for (char& c : ext) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return ext;
}

uint32_t U32(const std::string& bytes, size_t at) {
  uint32_t value = 0;
  std::memcpy(&value, bytes.data() + at, 4);
  return value;
}

// Bytes of one value of a PLY scalar type; 0 for a name PLY does not have.
size_t TypeSize(const std::string& type) {
  static const struct {
    const char* name;
    size_t size;
  } kTypes[] = {{"char", 1},  {"uchar", 1},   {"int8", 1},   {"uint8", 1},
                {"short", 2}, {"ushort", 2},  {"int16", 2},  {"uint16", 2},
                {"int", 4},   {"uint", 4},    {"int32", 4},  {"uint32", 4},
                {"float", 4}, {"float32", 4}, {"double", 8}, {"float64", 8}};
  for (const auto& t : kTypes)
    if (type == t.name) return t.size;
  return 0;
}

struct Property {
  size_t size = 0;        // a scalar's bytes, or the list's items' bytes
  size_t count_size = 0;  // a list's count bytes; 0 for a scalar
};
struct Element {
  std::string name;
  uint64_t count = 0;
  std::vector<Property> properties;
};

// Reads a little-endian unsigned value of size bytes.
uint64_t Unsigned(const char* at, size_t size) {
  uint64_t value = 0;
  std::memcpy(&value, at, size);
  return value;
}

std::string Held(const std::vector<Element>& elements, const std::vector<uint64_t>& held) {
  std::string declared, found;
  for (size_t i = 0; i < elements.size(); ++i) {
    const std::string sep = i == 0 ? "" : i + 1 == elements.size() ? " and " : ", ";
    const std::string& name = elements[i].name;
    declared += sep + std::to_string(elements[i].count) + " " +
                (elements[i].count == 1 ? name
                 : name == "vertex"     ? "vertices"
                                        : name + "s");
    found += sep + std::to_string(held[i]);
  }
  return "its header declares " + declared + "; it holds " + found;
}

// A PLY file's elements against its data: whole lines of ASCII, records of
// binary little endian (big endian is left to the library).
std::string CheckPly(const std::string& bytes) {
  const size_t end = bytes.find("end_header");
  if (end == std::string::npos) return "its header has no end";
  std::istringstream header(bytes.substr(0, end));
  std::vector<Element> elements;
  std::string format;
  for (std::string line; std::getline(header, line);) {
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "format") {
      words >> format;
    } else if (word == "element") {
      Element e;
      if (!(words >> e.name >> e.count)) return "";
      elements.push_back(e);
    } else if (word == "property" && !elements.empty()) {
      Property p;
      std::string type, count_type, item_type;
      words >> type;
      if (type == "list") {
        words >> count_type >> item_type;
        p.count_size = TypeSize(count_type);
        p.size = TypeSize(item_type);
        if (p.count_size == 0) return "";
      } else {
        p.size = TypeSize(type);
      }
      if (p.size == 0) return "";
      elements.back().properties.push_back(p);
    }
  }
  size_t at = bytes.find('\n', end);
  if (at == std::string::npos) at = bytes.size();
  ++at;
  std::vector<uint64_t> held(elements.size(), 0);
  // The faces' corners are checked against the vertices when the face's
  // corner list comes first in its record, as writers put it.
  size_t faces = elements.size();
  uint64_t vertices = 0;
  for (size_t i = 0; i < elements.size(); ++i) {
    if (elements[i].name == "vertex") vertices = elements[i].count;
    if (elements[i].name == "face" && !elements[i].properties.empty() &&
        elements[i].properties[0].count_size)
      faces = i;
  }
  std::string bad_corner;
  auto corner = [&](uint64_t face, uint64_t vertex) {
    if (vertex < vertices || !bad_corner.empty()) return;
    bad_corner = "face " + std::to_string(face + 1) + " names vertex " + std::to_string(vertex) +
                 ", past its " + std::to_string(vertices) + " vertices";
  };
  if (format == "ascii") {
    // One line an item, blank lines aside.
    std::istringstream data(at < bytes.size() ? bytes.substr(at) : "");
    std::string line;
    for (size_t i = 0; i < elements.size(); ++i)
      while (held[i] < elements[i].count && std::getline(data, line)) {
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        if (data.eof() && !(bytes.back() == '\n')) break;  // the last line is cut
        if (i == faces) {
          std::istringstream numbers(line);
          long long n = 0, v = 0;
          for (numbers >> n; n > 0 && numbers >> v; --n) corner(held[i], v < 0 ? UINT64_MAX : v);
        }
        ++held[i];
      }
  } else if (format == "binary_little_endian") {
    for (size_t i = 0; i < elements.size(); ++i) {
      if (elements[i].properties.empty()) held[i] = elements[i].count;
      for (; held[i] < elements[i].count; ++held[i]) {
        size_t next = at;
        for (const Property& p : elements[i].properties) {
          if (p.count_size && next + p.count_size <= bytes.size())
            next += p.count_size + p.size * Unsigned(bytes.data() + next, p.count_size);
          else
            next += p.count_size + p.size;
          if (next > bytes.size()) break;
        }
        if (next > bytes.size()) break;
        if (i == faces) {
          const Property& list = elements[i].properties[0];
          const uint64_t n = Unsigned(bytes.data() + at, list.count_size);
          for (uint64_t k = 0; k < n; ++k)
            corner(held[i],
                   Unsigned(bytes.data() + at + list.count_size + k * list.size, list.size));
        }
        at = next;
      }
      if (held[i] < elements[i].count) break;
    }
  } else {
    return "";
  }
  for (size_t i = 0; i < elements.size(); ++i)
    if (held[i] < elements[i].count) return Held(elements, held);
  return bad_corner;
}

std::string CheckStl(const std::string& head, uint64_t size) {
  // An ASCII STL starts with "solid"; some binary headers do too, so the
  // count decides when it matches the size exactly.
  if (head.size() < 84) return "";
  const uint64_t count = U32(head, 80);
  const uint64_t holds = (size - 84) / 50;
  if (84 + 50 * count == size || head.compare(0, 5, "solid") == 0 || count <= holds) return "";
  return "it declares " + std::to_string(count) + " triangles; it holds " + std::to_string(holds);
}

std::string CheckLength(uint64_t size, uint64_t declared, const char* what) {
  if (declared <= size) return "";
  return std::string(what) + " declares " + std::to_string(declared) + " bytes; it holds " +
         std::to_string(size);
}

}  // namespace

std::string MissingFromDeclared(const std::string& path) {
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return "";
  const uint64_t size = static_cast<uint64_t>(file.tellg());
  file.seekg(0);
  std::string head(84, '\0');
  file.read(&head[0], 84);
  head.resize(static_cast<size_t>(file.gcount()));
  const std::string ext = Extension(path);
  if (head.compare(0, 3, "ply") == 0) {
    std::ostringstream rest;
    rest << file.rdbuf();
    return CheckPly(head + rest.str());
  }
  if (ext == "stl") return CheckStl(head, size);
  if (ext == "3ds" && head.size() >= 6 && head.compare(0, 2, "\x4d\x4d") == 0)
    return CheckLength(size, U32(head, 2), "its main chunk");
  if (head.size() >= 12 && head.compare(0, 4, "glTF") == 0)
    return CheckLength(size, U32(head, 8), "its header");
  return "";
}

}  // namespace convert
