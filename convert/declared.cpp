// Each check reads only as far as it must and says nothing about a file it
// does not understand: the import library is the judge of those. Every
// offset is compared with what is left of the bytes before it is read, and
// every product of two counts from the file is checked by division first.
#include "convert/declared.h"

#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace convert {
namespace {

// What the checks see of a file: its size, its first bytes (the whole file
// for the formats whose records are walked) and its last bytes.
struct View {
  std::string extension;  // lower case
  uint64_t size = 0;
  std::string head;
  std::string tail;
};

// A PLY or GLB file is read whole; other formats need only their ends.
const size_t kHeadBytes = 512;
const size_t kTailBytes = 4096;
// Larger files are left to the import library rather than held twice.
const uint64_t kLargestWalked = uint64_t(1) << 30;

bool WalkedWhole(const std::string& head) {
  return head.compare(0, 3, "ply") == 0 || head.compare(0, 4, "glTF") == 0;
}

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Extension(const std::string& path) {
  const size_t dot = path.rfind('.');
  const size_t slash = path.rfind('/');
  if (dot == std::string::npos || (slash != std::string::npos && slash > dot)) return "";
  return Lower(path.substr(dot + 1));
}

// A little-endian unsigned value of size (1 to 8) bytes at at; the caller
// has checked that they are there.
uint64_t Unsigned(const std::string& bytes, size_t at, size_t size) {
  uint64_t value = 0;
  std::memcpy(&value, bytes.data() + at, size);
  return value;
}

// How a PLY scalar's bytes are read.
struct Type {
  size_t size = 0;  // 0 for a name PLY does not have
  bool is_signed = false, is_float = false;
};

// A count or index stored as type t at at, as a whole number; one that is
// negative, not whole-valued or too large becomes UINT64_MAX, which no
// count fits and no vertex index reaches.
uint64_t Whole(const std::string& bytes, size_t at, const Type& t) {
  const uint64_t raw = Unsigned(bytes, at, t.size);
  if (t.is_float) {
    double value;
    if (t.size == 4) {
      float f;
      const uint32_t low = static_cast<uint32_t>(raw);
      std::memcpy(&f, &low, 4);
      value = f;
    } else {
      std::memcpy(&value, &raw, 8);
    }
    if (!(value >= 0 && value < 9.0e18) ||
        value != static_cast<double>(static_cast<uint64_t>(value)))
      return UINT64_MAX;
    return static_cast<uint64_t>(value);
  }
  const uint64_t sign = uint64_t(1) << (8 * t.size - 1);
  return t.is_signed && (raw & sign) ? UINT64_MAX : raw;
}

// Whether count items of size bytes each fit in the room left.
bool Fits(uint64_t count, uint64_t size, uint64_t room) {
  return size == 0 || count <= room / size;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Words of a line, split at blanks.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  for (size_t at = 0; at < line.size();) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    const size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    if (at > start) words.push_back(line.substr(start, at - start));
  }
  return words;
}

// A count of decimal digits only, below 2^63; false for anything else.
bool Count(const std::string& word, uint64_t& value) {
  if (word.empty() || word.size() > 18) return false;
  value = 0;
  for (char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

// ---- PLY ----

struct Property {
  Type item;   // a scalar, or the list's items
  Type count;  // a list's count; size 0 for a scalar
};
struct Element {
  std::string name;
  uint64_t count = 0;
  std::vector<Property> properties;
};
struct PlyHeader {
  std::string format;
  std::vector<Element> elements;
  size_t data = 0;  // where the elements' data starts
  // The element whose records start with the faces' corner list, and the
  // number of vertices those corners must stay below.
  size_t faces = SIZE_MAX;
  uint64_t vertices = 0;
};

Type TypeNamed(const std::string& name) {
  static const struct {
    const char* name;
    Type type;
  } kTypes[] = {
      {"char", {1, true, false}},   {"uchar", {1, false, false}},  {"int8", {1, true, false}},
      {"uint8", {1, false, false}}, {"short", {2, true, false}},   {"ushort", {2, false, false}},
      {"int16", {2, true, false}},  {"uint16", {2, false, false}}, {"int", {4, true, false}},
      {"uint", {4, false, false}},  {"int32", {4, true, false}},   {"uint32", {4, false, false}},
      {"float", {4, true, true}},   {"float32", {4, true, true}},  {"double", {8, true, true}},
      {"float64", {8, true, true}}};
  for (const auto& t : kTypes)
    if (name == t.name) return t.type;
  return Type();
}

// One "property" line's words after the keyword; false for a type PLY does
// not have.
bool ReadProperty(const std::vector<std::string>& words, Property& p) {
  if (words.size() >= 4 && words[1] == "list") {
    p.count = TypeNamed(words[2]);
    p.item = TypeNamed(words[3]);
    return p.count.size != 0 && p.item.size != 0;
  }
  if (words.size() >= 2) p.item = TypeNamed(words[1]);
  return p.item.size != 0;
}

// The header's elements and where the data starts. false, with why empty,
// for a header the library must judge; false with why set for one that
// does not end.
bool ReadPlyHeader(const std::string& bytes, PlyHeader& header, std::string& why) {
  const size_t end = bytes.find("end_header");
  if (end == std::string::npos) {
    why = "its header has no end";
    return false;
  }
  for (size_t at = 0; at < end;) {
    size_t stop = bytes.find('\n', at);
    if (stop == std::string::npos || stop > end) stop = end;
    const std::vector<std::string> words = Words(bytes.substr(at, stop - at));
    at = stop + 1;
    if (words.empty()) continue;
    if (words[0] == "format" && words.size() >= 2) {
      header.format = words[1];
    } else if (words[0] == "element") {
      Element e;
      if (words.size() < 3 || !Count(words[2], e.count)) return false;
      e.name = words[1];
      header.elements.push_back(e);
    } else if (words[0] == "property" && !header.elements.empty()) {
      Property p;
      if (!ReadProperty(words, p)) return false;
      header.elements.back().properties.push_back(p);
    }
  }
  const size_t newline = bytes.find('\n', end);
  header.data = newline == std::string::npos ? bytes.size() : newline + 1;
  // The faces' corners are checked against the vertices when the face's
  // corner list comes first in its record, as writers put it.
  for (size_t i = 0; i < header.elements.size(); ++i) {
    const Element& e = header.elements[i];
    if (e.name == "vertex") header.vertices = e.count;
    if (e.name == "face" && !e.properties.empty() && e.properties[0].count.size) header.faces = i;
  }
  return true;
}

// The first corner of a face that names no vertex, said once.
class Corners {
 public:
  explicit Corners(uint64_t vertices) : vertices_(vertices) {}
  void Check(uint64_t face, uint64_t vertex) {
    if (vertex < vertices_ || !bad_.empty()) return;
    bad_ = "face " + std::to_string(face + 1) + " names vertex " + std::to_string(vertex) +
           ", past its " + std::to_string(vertices_) + " vertices";
  }
  const std::string& bad() const { return bad_; }

 private:
  uint64_t vertices_;
  std::string bad_;
};

// A signed decimal integer at the start of text; a negative one or one too
// large becomes UINT64_MAX, which no vertex index reaches.
bool Index(const std::string& word, uint64_t& value) {
  if (!word.empty() && word[0] == '-') {
    value = UINT64_MAX;
    return word.size() > 1;
  }
  if (word.size() > 18) {
    value = UINT64_MAX;
    return word.find_first_not_of("0123456789") == std::string::npos;
  }
  return Count(word, value);
}

// ASCII data: one line an item, blank lines aside; a last line with no
// newline after it is taken as cut.
void CountAsciiItems(const std::string& bytes, const PlyHeader& header, std::vector<uint64_t>& held,
                     Corners& corners) {
  size_t at = header.data;
  for (size_t i = 0; i < header.elements.size(); ++i)
    while (held[i] < header.elements[i].count && at < bytes.size()) {
      const size_t stop = bytes.find('\n', at);
      if (stop == std::string::npos) return;
      const std::vector<std::string> words = Words(bytes.substr(at, stop - at));
      at = stop + 1;
      if (words.empty()) continue;
      if (i == header.faces) {
        uint64_t n = 0, v = 0;
        if (Count(words[0], n))
          for (size_t k = 1; k < words.size() && k - 1 < n && Index(words[k], v); ++k)
            corners.Check(held[i], v);
      }
      ++held[i];
    }
}

// Bytes of one binary record at at, or 0 when it runs past the end.
uint64_t RecordBytes(const std::string& bytes, size_t at, const Element& e) {
  const uint64_t size = bytes.size();
  uint64_t next = at;
  for (const Property& p : e.properties) {
    if (p.count.size > size - next) return 0;
    uint64_t items = 1;
    if (p.count.size) {
      items = Whole(bytes, next, p.count);
      next += p.count.size;
    }
    if (!Fits(items, p.item.size, size - next)) return 0;
    next += items * p.item.size;
  }
  return next - at;
}

// Binary little-endian data, record by record; each record holds at least
// one byte, so the walk ends within the file however large the counts.
void CountBinaryRecords(const std::string& bytes, const PlyHeader& header,
                        std::vector<uint64_t>& held, Corners& corners) {
  size_t at = header.data;
  for (size_t i = 0; i < header.elements.size(); ++i) {
    const Element& e = header.elements[i];
    if (e.properties.empty()) {
      held[i] = e.count;
      continue;
    }
    for (; held[i] < e.count; ++held[i]) {
      if (at > bytes.size()) return;
      const uint64_t record = RecordBytes(bytes, at, e);
      if (record == 0) return;
      if (i == header.faces) {
        const Property& list = e.properties[0];
        const uint64_t n = Whole(bytes, at, list.count);
        for (uint64_t k = 0; k < n; ++k)
          corners.Check(held[i],
                        Whole(bytes, at + list.count.size + k * list.item.size, list.item));
      }
      at += record;
    }
  }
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
  PlyHeader header;
  std::string why;
  if (!ReadPlyHeader(bytes, header, why)) return why;
  std::vector<uint64_t> held(header.elements.size(), 0);
  Corners corners(header.vertices);
  if (header.format == "ascii")
    CountAsciiItems(bytes, header, held, corners);
  else if (header.format == "binary_little_endian")
    CountBinaryRecords(bytes, header, held, corners);
  else
    return "";
  for (size_t i = 0; i < header.elements.size(); ++i)
    if (held[i] < header.elements[i].count) return Held(header.elements, held);
  return corners.bad();
}

// ---- STL ----

// The last line of text that is not blank, without its blanks.
std::string LastLine(const std::string& text) {
  size_t end = text.size();
  while (end > 0 && (IsBlank(text[end - 1]) || text[end - 1] == '\0')) --end;
  if (end == 0) return "";
  const size_t start = text.rfind('\n', end - 1);
  const size_t from = start == std::string::npos ? 0 : start + 1;
  std::string line = text.substr(from, end - from);
  const size_t first = line.find_first_not_of(" \t");
  return first == std::string::npos ? "" : line.substr(first);
}

// An ASCII STL starts with "solid"; so do some binary headers, but their
// count matches the size, or their first bytes are not all text.
bool AsciiStl(const View& f) {
  if (f.head.compare(0, 5, "solid") != 0) return false;
  const size_t n = std::min(f.head.size(), kHeadBytes);
  for (size_t i = 0; i < n; ++i) {
    const unsigned char c = static_cast<unsigned char>(f.head[i]);
    if (c < 0x20 && !IsBlank(static_cast<char>(c))) return false;
  }
  return true;
}

std::string CheckStl(const View& f) {
  const bool whole_binary = f.head.size() >= 84 && 84 + 50 * Unsigned(f.head, 80, 4) == f.size;
  if (!whole_binary && AsciiStl(f)) {
    if (Lower(LastLine(f.tail)).compare(0, 8, "endsolid") == 0) return "";
    return "it does not end with endsolid";
  }
  if (f.head.size() < 84)
    return "its header needs 84 bytes; it holds " + std::to_string(f.head.size());
  const uint64_t count = Unsigned(f.head, 80, 4);
  const uint64_t holds = (f.size - 84) / 50;
  if (count <= holds) return "";
  return "it declares " + std::to_string(count) + " triangles; it holds " + std::to_string(holds);
}

// ---- OBJ ----

bool IsNumber(const std::string& word) {
  if (word.empty()) return false;
  char* end = nullptr;
  strtod(word.c_str(), &end);
  return end == word.c_str() + word.size();
}

// A face corner: a vertex, then a texture and a normal index, each after a
// slash, the texture one possibly left out ("1", "1/2", "1//3", "1/2/3").
bool IsCorner(const std::string& word) {
  size_t at = 0, part = 0;
  for (;;) {
    const size_t start = at;
    if (at < word.size() && word[at] == '-') ++at;
    while (at < word.size() && word[at] >= '0' && word[at] <= '9') ++at;
    const bool digits = at > start && word[at - 1] != '-';
    if (!digits && !(part == 1 && at == start)) return false;
    if (at == word.size()) return digits && part <= 2;
    if (word[at] != '/' || part == 2) return false;
    ++at;
    ++part;
  }
}

// Whether a line is a whole OBJ statement: a known one with all it needs
// (an unknown one is taken as whole, unless it is the start of a known
// keyword, which a cut would leave).
bool WholeObjStatement(const std::string& line) {
  const std::vector<std::string> words = Words(line);
  if (words.empty() || words[0][0] == '#') return true;
  static const struct {
    const char* keyword;
    size_t least, most;  // words after the keyword
    bool corners;        // face-like: corners, else numbers (or names when most is 0)
    bool numbers;
  } kStatements[] = {
      {"v", 3, 7, false, true},
      {"vt", 1, 3, false, true},
      {"vn", 3, 3, false, true},
      {"vp", 1, 3, false, true},
      {"f", 3, SIZE_MAX, true, false},
      {"l", 2, SIZE_MAX, true, false},
      {"p", 1, SIZE_MAX, true, false},
      {"mtllib", 1, SIZE_MAX, false, false},
      {"usemtl", 1, SIZE_MAX, false, false},
      {"o", 1, SIZE_MAX, false, false},
      {"s", 1, 1, false, false},
  };
  const std::string& keyword = words[0];
  const size_t args = words.size() - 1;
  for (const auto& s : kStatements) {
    if (keyword == s.keyword) {
      if (args < s.least || args > s.most) return false;
      for (size_t i = 1; i < words.size(); ++i)
        if ((s.corners && !IsCorner(words[i])) || (s.numbers && !IsNumber(words[i]))) return false;
      return true;
    }
  }
  for (const auto& s : kStatements)
    if (std::strncmp(s.keyword, keyword.c_str(), keyword.size()) == 0) return false;
  return true;
}

// A file that does not end with a newline stops in its last line; that is
// a cut when the line is not a whole statement.
std::string CheckObj(const View& f) {
  if (f.tail.empty() || f.tail.back() == '\n' || f.tail.back() == '\r') return "";
  const size_t newline = f.tail.rfind('\n');
  if (newline == std::string::npos && f.tail.size() < f.size)
    return "";  // a line too long to judge
  const std::string line = f.tail.substr(newline == std::string::npos ? 0 : newline + 1);
  if (WholeObjStatement(line)) return "";
  const size_t shown = 40;
  return "its last line stops inside a statement (\"" +
         (line.size() > shown ? line.substr(0, shown) + "..." : line) + "\")";
}

// ---- lengths ----

std::string CheckLength(uint64_t size, uint64_t declared, const char* what) {
  if (declared <= size) return "";
  return std::string(what) + " declares " + std::to_string(declared) + " bytes; it holds " +
         std::to_string(size);
}

// A GLB file's length, then each chunk's against the bytes after it.
std::string CheckGlb(const std::string& bytes) {
  if (bytes.size() < 12)
    return "its header needs 12 bytes; it holds " + std::to_string(bytes.size());
  const uint64_t declared = Unsigned(bytes, 8, 4);
  const std::string length = CheckLength(bytes.size(), declared, "its header");
  if (!length.empty()) return length;
  for (uint64_t at = 12; at + 8 <= declared;) {
    const uint64_t chunk = Unsigned(bytes, at, 4);
    if (chunk > declared - at - 8)
      return "its chunk at byte " + std::to_string(at) + " declares " + std::to_string(chunk) +
             " bytes; it holds " + std::to_string(declared - at - 8);
    at += 8 + chunk;
  }
  return "";
}

std::string Check(const View& f) {
  if (f.head.compare(0, 3, "ply") == 0) return CheckPly(f.head);
  if (f.head.compare(0, 4, "glTF") == 0) return CheckGlb(f.head);
  if (f.extension == "stl") return CheckStl(f);
  if (f.extension == "obj") return CheckObj(f);
  if (f.extension == "3ds" && f.head.size() >= 6 && f.head.compare(0, 2, "\x4d\x4d") == 0)
    return CheckLength(f.size, Unsigned(f.head, 2, 4), "its main chunk");
  return "";
}

// Up to count bytes of the file at offset; fewer where it ends or fails.
std::string ReadAt(int fd, uint64_t offset, uint64_t count) {
  std::string bytes(static_cast<size_t>(count), '\0');
  size_t got = 0;
  while (got < bytes.size()) {
    const ssize_t n = pread(fd, &bytes[got], bytes.size() - got, static_cast<off_t>(offset + got));
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

std::string MissingFromDeclared(const std::string& path) {
  // Non-blocking, so that a file turned into a FIFO since it was looked at
  // cannot hold the open.
  const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return "";
  struct stat st;
  View f;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
    f.extension = Extension(path);
    f.size = static_cast<uint64_t>(st.st_size);
    f.head = ReadAt(fd, 0, std::min<uint64_t>(f.size, kHeadBytes));
    if (WalkedWhole(f.head) && f.size <= kLargestWalked) {
      f.head = ReadAt(fd, 0, f.size);
      f.size = f.head.size();
    } else if (WalkedWhole(f.head)) {
      f.head.clear();
    }
    const uint64_t tail = std::min<uint64_t>(f.size, kTailBytes);
    f.tail = ReadAt(fd, f.size - tail, tail);
  }
  close(fd);
  return f.head.empty() ? "" : Check(f);
}

std::string MissingFromBytes(const std::string& extension, const std::string& bytes) {
  View f;
  f.extension = Lower(extension);
  f.size = bytes.size();
  f.head = bytes;
  f.tail = bytes.substr(bytes.size() - std::min(bytes.size(), kTailBytes));
  return f.head.empty() ? "" : Check(f);
}

}  // namespace convert
