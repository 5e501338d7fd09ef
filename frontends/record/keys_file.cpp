// Parsing of the recorder's keys file (format in keys_file.h). Strict on
// purpose: a typo in a scripted key press should stop the run, not quietly
// produce a different recording.
#include "frontends/record/keys_file.h"

#include <string.h>

#include <cctype>
#include <cerrno>
#include <fstream>
#include <sstream>

namespace record {
namespace {

// Accepts digits with an optional fraction and nothing else, so a sign, ".5" and "5." all fail.
// *ns is set only on success: "2000.5" gives 2000 * 1000000 + 5 * 100000 = 2000500000.
bool ParseMilliseconds(const std::string& word, uint64_t* ns) {
  size_t i = 0;
  uint64_t ms = 0;
  while (i < word.size() && isdigit(static_cast<unsigned char>(word[i]))) {
    ms = ms * 10 + (word[i] - '0');
    // Checked at each digit, so ms cannot overflow however long the word is, and the later product
    // with 1000000 stays within 10^18, which fits in 64 bits.
    if (ms > 1000000000000ull) return false;  // beyond any sensible run
    ++i;
  }
  if (i == 0) return false;
  uint64_t fraction_ns = 0;
  if (i < word.size() && word[i] == '.') {
    ++i;
    uint64_t scale = 100000;  // ns per unit of the first fraction digit
    size_t digits = 0;
    while (i < word.size() && isdigit(static_cast<unsigned char>(word[i]))) {
      // Six fraction digits bring scale from 100000 down to 1 and then 0, so a seventh digit is
      // refused, even a zero.
      if (scale == 0) return false;  // finer than a nanosecond
      fraction_ns += (word[i] - '0') * scale;
      scale /= 10;
      ++digits;
      ++i;
    }
    if (digits == 0) return false;
  }
  if (i != word.size()) return false;
  *ns = ms * 1000000 + fraction_ns;
  return true;
}

// Strips either the 0x prefix or the h suffix, not both: "0x1h" keeps its h and fails as a non-hex
// digit.
bool ParseHexByte(std::string word, uint8_t* byte) {
  if (word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X')) {
    word = word.substr(2);
  } else if (word.size() > 1 && (word.back() == 'h' || word.back() == 'H')) {
    word.pop_back();
  }
  // Two digits at most keep value within 255, so the cast below loses nothing.
  if (word.empty() || word.size() > 2) return false;
  unsigned value = 0;
  for (char c : word) {
    if (!isxdigit(static_cast<unsigned char>(c))) return false;
    value = value * 16 + (isdigit(static_cast<unsigned char>(c))
                              ? c - '0'
                              : tolower(static_cast<unsigned char>(c)) - 'a' + 10);
  }
  *byte = static_cast<uint8_t>(value);
  return true;
}

}  // namespace

// Appends to *keys as it goes, without clearing it first; on failure the events read before the
// bad word stay there.
bool ParseKeys(const std::string& text, std::vector<TimedByte>* keys, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  int line_number = 0;
  uint64_t previous_ns = 0;
  while (std::getline(lines, line)) {
    ++line_number;
    size_t comment = line.find('#');
    if (comment != std::string::npos) line.erase(comment);
    std::istringstream words(line);
    std::string word;
    // Blank and comment-only lines end here but are still counted, so error messages match the
    // file. A carriage return before the newline is whitespace to >>.
    if (!(words >> word)) continue;
    const std::string where = "line " + std::to_string(line_number) + ": ";
    uint64_t at_ns = 0;
    if (!ParseMilliseconds(word, &at_ns)) {
      *error = where + "'" + word + "' is not a time in milliseconds";
      return false;
    }
    // Equal times pass, so events of one moment may be spread over several lines.
    if (at_ns < previous_ns) {
      *error = where + "time " + word + " is earlier than the line before";
      return false;
    }
    previous_ns = at_ns;
    int bytes = 0;
    while (words >> word) {
      uint8_t byte = 0;
      if (!ParseHexByte(word, &byte)) {
        *error = where + "'" + word + "' is not a hexadecimal byte";
        return false;
      }
      keys->push_back(TimedByte{at_ns, byte});
      ++bytes;
    }
    if (bytes == 0) {
      *error = where + "a time needs at least one byte after it";
      return false;
    }
  }
  return true;
}

bool ReadKeysFile(const std::string& path, std::vector<TimedByte>* keys, std::string* error) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    *error = "cannot read keys file " + path + ": " + strerror(errno);
    return false;
  }
  std::ostringstream text;
  // An empty file gives empty text, which parses successfully to no keys.
  text << file.rdbuf();
  if (file.bad()) {
    *error = "cannot read keys file " + path;
    return false;
  }
  if (!ParseKeys(text.str(), keys, error)) {
    *error = path + ", " + *error;
    return false;
  }
  return true;
}

}  // namespace record
