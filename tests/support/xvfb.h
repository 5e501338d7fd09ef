// A private X server for the tests that open windows: Xvfb on a display it
// picks itself, stopped when the test is done with it.
#pragma once
#include <sys/types.h>

#include <string>

namespace support {

class Xvfb {
 public:
  Xvfb();
  ~Xvfb();
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N", or empty when the server did not start.
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

}  // namespace support
