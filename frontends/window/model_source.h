// The model a dropped or named file gives the program, served by the run
// layer on a thread of its own, so that the window goes on showing and
// answering while a large file is worked on.
#pragma once
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "convert/convert.h"
#include "frontends/run/model.h"

namespace window {

class ModelSource {
 public:
  // wake is called from the worker, thread-safe, as it gets on and when done.
  ModelSource(bool as_is, void (*wake)());
  // Work still going on is left to end with the process, so that leaving
  // never waits for it.
  ~ModelSource();
  ModelSource(const ModelSource&) = delete;
  ModelSource& operator=(const ModelSource&) = delete;

  // Starts on the file unless a file is being worked on; whether it started.
  // A verdict made already is not made again.
  bool Start(const std::string& path, std::optional<run::Verdict> verdict = std::nullopt);
  bool Busy() const;
  // What the work is doing now, naming the file; empty when idle.
  std::string Doing() const;
  // The outcome once the work has ended, once.
  std::optional<convert::Served> Take();

 private:
  // What the worker shares with the window's thread; the worker holds it
  // too, so that it may outlive the source.
  struct Shared {
    std::mutex mutex;
    bool busy = false;
    std::string doing;
    std::optional<convert::Served> done;
  };
  const bool as_is_;
  void (*wake_)();
  std::shared_ptr<Shared> shared_;
  std::thread worker_;
};

}  // namespace window
