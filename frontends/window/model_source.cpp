// One worker at a time; the window thread asks for its progress at each
// refresh and takes the outcome when it is there.
#include "frontends/window/model_source.h"

#include <filesystem>

namespace window {

ModelSource::ModelSource(bool as_is, void (*wake)())
    : as_is_(as_is), wake_(wake), shared_(std::make_shared<Shared>()) {}

ModelSource::~ModelSource() {
  if (!worker_.joinable()) return;
  // A detached worker touches only its own captures, never this object; when not busy, the join
  // waits just for its last few steps.
  if (Busy())
    worker_.detach();
  else
    worker_.join();
}

bool ModelSource::Start(const std::string& path, std::optional<run::Verdict> verdict) {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  if (shared_->busy) return false;
  // Assigning over a joinable std::thread would terminate the process. Joining under the mutex
  // cannot deadlock: the worker clears busy in its last locked section, so seeing false here means
  // it needs the lock no more.
  if (worker_.joinable()) worker_.join();  // ended already: its outcome is in done
  shared_->busy = true;
  shared_->doing = "opening " + std::filesystem::path(path).filename().string();
  // An outcome nobody took is dropped here.
  shared_->done.reset();
  worker_ = std::thread([shared = shared_, as_is = as_is_, wake = wake_, path, verdict] {
    const run::Verdict judged = verdict ? *verdict : run::Judge(path, as_is);
    const convert::Served served = run::Serve(path, judged, [&](const std::string& doing) {
      std::lock_guard<std::mutex> lock(shared->mutex);
      shared->doing = doing;
      // Runs with the mutex held, so wake must not call back into Busy, Doing or Take.
      wake();
    });
    std::lock_guard<std::mutex> lock(shared->mutex);
    shared->done = served;
    shared->busy = false;
    shared->doing.clear();
    wake();
  });
  return true;
}

bool ModelSource::Busy() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->busy;
}

std::string ModelSource::Doing() const {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  return shared_->doing;
}

std::optional<convert::Served> ModelSource::Take() {
  std::lock_guard<std::mutex> lock(shared_->mutex);
  std::optional<convert::Served> done;
  // Swapping leaves done empty, whereas moving from it would leave it engaged and a second Take
  // would return a hollow outcome.
  done.swap(shared_->done);
  return done;
}

}  // namespace window
