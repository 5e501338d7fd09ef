// The recorder's keys file: scancode bytes for the keyboard controller, each
// at a moment of virtual time.
//
// Format, one event per line:
//   <time-ms> <byte> [<byte>...]     e.g.  "1500 01"  or  "2000.5 E0 48"
// <time-ms> is virtual time since the machine started, in milliseconds, a
// decimal number with an optional fraction (down to nanoseconds). Each
// <byte> is hexadecimal, one or two digits, optionally written 0x01 or 01h.
// The bytes of a line arrive at the controller in the order written, all
// queued at that moment. Times must not go backwards from line to line.
// '#' starts a comment to the end of the line; blank lines are ignored.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace record {

struct TimedByte {
  uint64_t at_ns;
  uint8_t byte;
};

// On failure returns false and sets *error to "line N: <what is wrong>".
bool ParseKeys(const std::string& text, std::vector<TimedByte>* keys, std::string* error);
// Reads and parses a keys file; errors name the file.
bool ReadKeysFile(const std::string& path, std::vector<TimedByte>* keys, std::string* error);

}  // namespace record
