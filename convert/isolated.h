// Running work that may crash, loop or eat memory in a child process under
// limits, so that whatever it does the converter lives on and says why the
// work failed; the child hands its result and its progress back by a pipe.
#pragma once
#include <stddef.h>

#include <functional>
#include <string>

namespace convert {

struct Limits {
  unsigned seconds = 120;   // wall-clock time, and CPU time as a backstop
  size_t megabytes = 8192;  // address space on top of what the converter holds
};

// The child's side of the pipe.
class Channel {
 public:
  explicit Channel(int fd) : fd_(fd) {}
  // 0 to 100; the parent passes it on as it arrives.
  void Progress(int percent);
  // The whole result, once; the child ends after it.
  void Result(const std::string& bytes);

 private:
  int fd_;
};

struct Isolated {
  bool ok = false;
  bool crashed = false;  // the child ended by a signal of its own
  std::string error;     // one line, when ok is false
  std::string result;    // what the child handed back
};

// Runs body in a child process (a copy of this one) with its standard
// streams on /dev/null and the limits set; ok only when the child handed
// back one whole result and ended normally. what names the work in errors.
Isolated RunIsolated(const std::function<void(Channel&)>& body, const Limits& limits,
                     const std::string& what,
                     const std::function<void(int percent)>& progress = nullptr);

// Work that a fresh start of this executable can do: a function of its own,
// given one string. In a process with other threads, where a fork could find
// one of their locks held for ever, the child is the executable started
// afresh (vpc::children); alone, a fork. The same limits and errors.
typedef void (*Work)(Channel& channel, const std::string& argument);
Isolated RunIsolated(Work work, const std::string& argument, const Limits& limits,
                     const std::string& what,
                     const std::function<void(int percent)>& progress = nullptr);

}  // namespace convert
