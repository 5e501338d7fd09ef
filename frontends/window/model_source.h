// The model a dropped or named file gives the program: served as it is when
// the program takes it, else converted, on a thread of its own so that the
// window goes on showing and answering while a large file is worked on.
#pragma once
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "convert/convert.h"

namespace window {

class ModelSource {
 public:
  // wake is called from the worker, thread-safe, as it gets on and when done.
  ModelSource(bool as_is, void (*wake)()) : as_is_(as_is), wake_(wake) {}
  ~ModelSource();
  ModelSource(const ModelSource&) = delete;
  ModelSource& operator=(const ModelSource&) = delete;

  // Starts on the file unless a file is being worked on; whether it started.
  bool Start(const std::string& path);
  bool Busy() const;
  // What the work is doing now, naming the file; empty when idle.
  std::string Doing() const;
  // The outcome once the work has ended, once.
  std::optional<convert::Served> Take();

 private:
  const bool as_is_;
  void (*wake_)();
  mutable std::mutex mutex_;
  std::thread worker_;
  bool busy_ = false;
  std::string doing_;
  std::optional<convert::Served> done_;
};

}  // namespace window
