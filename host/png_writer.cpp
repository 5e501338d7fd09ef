// A small PNG encoder: 8-bit RGB, rows unfiltered, deflated in one block of
// the fixed Huffman codes after a greedy LZ77 match search. The machine's
// frames (a black ground, shaded areas of few colours) need no more to
// shrink well, and with every choice fixed so are the bytes.
#include "host/png_writer.h"

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <array>
#include <cerrno>

namespace image {
namespace {

// --- Checksums: CRC-32 for the chunks, Adler-32 for the zlib stream --------

uint32_t Crc32(const uint8_t* data, size_t size) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t n = 0; n < 256; ++n) {
      uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < size; ++i) crc = table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

uint32_t Adler32(const std::vector<uint8_t>& data) {
  uint32_t a = 1, b = 0;
  for (uint8_t byte : data) {
    a = (a + byte) % 65521;
    b = (b + a) % 65521;
  }
  return b << 16 | a;
}

// --- Deflate ----------------------------------------------------------------

// Deflate packs its fields from the least significant bit of each byte up;
// Huffman codes go in most significant bit first.
class BitWriter {
 public:
  explicit BitWriter(std::vector<uint8_t>* out) : out_(out) {}

  void Put(uint32_t value, int count) {
    pending_ |= value << pending_count_;
    for (pending_count_ += count; pending_count_ >= 8; pending_count_ -= 8) {
      out_->push_back(static_cast<uint8_t>(pending_));
      pending_ >>= 8;
    }
  }
  void PutCode(uint32_t code, int length) {
    uint32_t reversed = 0;
    for (int i = 0; i < length; ++i) reversed |= (code >> i & 1) << (length - 1 - i);
    Put(reversed, length);
  }
  void Flush() {
    if (pending_count_ > 0) Put(0, 8 - pending_count_);
  }

 private:
  std::vector<uint8_t>* out_;
  uint32_t pending_ = 0;
  int pending_count_ = 0;
};

// A literal byte (0-255), the end of the block (256) or a length code
// (257-285) in the fixed literal/length code.
void PutSymbol(BitWriter* bits, int symbol) {
  if (symbol < 144)
    bits->PutCode(0x30 + symbol, 8);
  else if (symbol < 256)
    bits->PutCode(0x190 + symbol - 144, 9);
  else if (symbol < 280)
    bits->PutCode(symbol - 256, 7);
  else
    bits->PutCode(0xC0 + symbol - 280, 8);
}

// Match lengths (3-258) and distances (1-32768): a code for a range, whose
// first value is the base, and extra bits for the place in the range.
constexpr uint16_t kLengthBase[29] = {3,  4,  5,  6,   7,   8,   9,   10,  11, 13,
                                      15, 17, 19, 23,  27,  31,  35,  43,  51, 59,
                                      67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr uint8_t kLengthExtra[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                      2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr uint16_t kDistanceBase[30] = {
    1,   2,   3,   4,   5,   7,    9,    13,   17,   25,   33,   49,   65,    97,    129,
    193, 257, 385, 513, 769, 1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr uint8_t kDistanceExtra[30] = {0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                        6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The code of the last range that starts at or below value.
template <size_t N>
int RangeCode(const uint16_t (&base)[N], size_t value) {
  int code = N - 1;
  while (base[code] > value) --code;
  return code;
}

void PutMatch(BitWriter* bits, size_t length, size_t distance) {
  const int l = RangeCode(kLengthBase, length);
  PutSymbol(bits, 257 + l);
  bits->Put(static_cast<uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
  const int d = RangeCode(kDistanceBase, distance);
  bits->PutCode(d, 5);
  bits->Put(static_cast<uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

constexpr size_t kWindow = 32768;  // the farthest back a match may reach
constexpr size_t kMinMatch = 3;
constexpr size_t kMaxMatch = 258;
constexpr int kHashBits = 15;
// Candidates tried per position: bounds the time on input with many equal
// three-byte strings, at a small cost in size.
constexpr int kChainLimit = 64;
constexpr size_t kNone = SIZE_MAX;

uint32_t Hash(const uint8_t* p) {
  return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) * 2654435761u >> (32 - kHashBits);
}

// data as one final deflate block with the fixed codes. Each position's
// longest match among recent ones of the same hash is taken whole (greedy).
void Deflate(const std::vector<uint8_t>& data, std::vector<uint8_t>* out) {
  BitWriter bits(out);
  bits.Put(1, 1);  // the final block
  bits.Put(1, 2);  // fixed codes
  // The positions of each hash, newest first: head, then previous[] down
  // the chain. A slot of previous[] is reused once its position is out of
  // the window, which the search has then stopped before.
  std::vector<size_t> head(size_t{1} << kHashBits, kNone), previous(kWindow, kNone);
  const size_t size = data.size();
  for (size_t at = 0; at < size;) {
    size_t best = 0, distance = 0;
    if (at + kMinMatch <= size) {
      const size_t limit = std::min(kMaxMatch, size - at);
      size_t candidate = head[Hash(&data[at])];
      for (int tries = kChainLimit; tries > 0 && candidate != kNone && at - candidate <= kWindow;
           --tries) {
        size_t length = 0;
        while (length < limit && data[candidate + length] == data[at + length]) ++length;
        if (length > best) {
          best = length;
          distance = at - candidate;
          if (length == limit) break;
        }
        candidate = previous[candidate % kWindow];
      }
    }
    if (best >= kMinMatch)
      PutMatch(&bits, best, distance);
    else
      PutSymbol(&bits, data[at]);
    for (const size_t end = at + std::max(best, size_t{1}); at < end; ++at) {
      if (at + kMinMatch > size) continue;
      size_t& newest = head[Hash(&data[at])];
      previous[at % kWindow] = newest;
      newest = at;
    }
  }
  PutSymbol(&bits, 256);
  bits.Flush();
}

// --- PNG --------------------------------------------------------------------

void PutBigEndian(std::vector<uint8_t>* out, size_t value) {
  for (int shift = 24; shift >= 0; shift -= 8) out->push_back(static_cast<uint8_t>(value >> shift));
}

// Length, type, data, and the CRC of type and data.
void PutChunk(std::vector<uint8_t>* png, const char* type, const std::vector<uint8_t>& data) {
  PutBigEndian(png, data.size());
  const size_t start = png->size();
  png->insert(png->end(), type, type + 4);
  png->insert(png->end(), data.begin(), data.end());
  PutBigEndian(png, Crc32(png->data() + start, png->size() - start));
}

}  // namespace

std::vector<uint8_t> EncodePng(int width, int height, const uint8_t* rgb) {
  // Each row as filter type 0 (None). The frames' colours come from a
  // palette, so their pixels repeat whole, which the matches take better
  // than the differences the other filters leave (Sub's made the models'
  // frames a sixth to a third larger).
  const size_t row_bytes = static_cast<size_t>(width) * 3;
  std::vector<uint8_t> rows;
  rows.reserve((row_bytes + 1) * height);
  for (int y = 0; y < height; ++y) {
    rows.push_back(0);
    rows.insert(rows.end(), rgb + row_bytes * y, rgb + row_bytes * (y + 1));
  }
  std::vector<uint8_t> header;
  PutBigEndian(&header, width);
  PutBigEndian(&header, height);
  // 8 bits a sample, RGB, deflate, the five filters, no interlace.
  header.insert(header.end(), {8, 2, 0, 0, 0});
  std::vector<uint8_t> stream = {0x78, 0x01};  // deflate, a 32 KB window
  Deflate(rows, &stream);
  PutBigEndian(&stream, Adler32(rows));

  std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  PutChunk(&png, "IHDR", header);
  PutChunk(&png, "IDAT", stream);
  PutChunk(&png, "IEND", {});
  return png;
}

bool WritePng(const std::string& path, int width, int height, const uint8_t* rgb,
              std::string* error) {
  const std::vector<uint8_t> png = EncodePng(width, height, rgb);
  FILE* file = fopen(path.c_str(), "wb");
  if (file == nullptr) {
    *error = "cannot write " + path + ": " + strerror(errno);
    return false;
  }
  bool written = fwrite(png.data(), 1, png.size(), file) == png.size();
  // A full disk often shows only when the buffered tail is flushed.
  written = fclose(file) == 0 && written;
  if (!written) *error = "cannot write " + path + ": " + strerror(errno);
  return written;
}

}  // namespace image
