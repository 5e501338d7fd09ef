// One UTF-8 character at a time, counted by characters rather than bytes.
#include "convert/printable.h"

namespace convert {

std::string Printable(const std::string& text) {
  const size_t kMost = 200;  // characters
  std::string out;
  size_t characters = 0, at = 0;
  while (at < text.size() && characters < kMost) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    // The length of a well-formed UTF-8 sequence starting here, or 0.
    size_t length = c < 0x80                ? 1
                    : c >= 0xc2 && c < 0xe0 ? 2
                    : c >= 0xe0 && c < 0xf0 ? 3
                    : c >= 0xf0 && c < 0xf5 ? 4
                                            : 0;
    for (size_t k = 1; k < length; ++k)
      if (at + k >= text.size() || (static_cast<unsigned char>(text[at + k]) & 0xc0) != 0x80)
        length = 0;
    if (length == 0) {
      out += '?';
      ++at;
    } else if (c < 0x20 || c == 0x7f) {
      if (out.empty() || out.back() != ' ') out += ' ';
      ++at;
    } else {
      out.append(text, at, length);
      at += length;
    }
    ++characters;
  }
  if (at < text.size()) {
    // Cut back to a whole character and mark the cut.
    size_t end = out.size();
    for (int dropped = 0; dropped < 3 && end > 0; ++dropped) {
      --end;
      while (end > 0 && (static_cast<unsigned char>(out[end]) & 0xc0) == 0x80) --end;
    }
    out = out.substr(0, end) + "...";
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

}  // namespace convert
