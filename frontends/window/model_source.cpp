// One worker at a time; the window thread asks for its progress at each
// refresh and takes the outcome when it is there.
#include "frontends/window/model_source.h"

#include <filesystem>

namespace window {

ModelSource::~ModelSource() {
  if (worker_.joinable()) worker_.join();
}

bool ModelSource::Start(const std::string& path) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (busy_) return false;
  if (worker_.joinable()) worker_.join();  // ended already: its outcome is in done_
  busy_ = true;
  const std::string name = std::filesystem::path(path).filename().string();
  doing_ = "opening " + name;
  done_.reset();
  worker_ = std::thread([this, path, name] {
    convert::Served served;
    if (as_is_) {
      served.ok = true;
      served.path = std::filesystem::absolute(path).string();
    } else {
      served = convert::ServeModel(path, convert::Options(), [&](const std::string& doing) {
        std::lock_guard<std::mutex> lock(mutex_);
        doing_ = doing;
        wake_();
      });
    }
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = served;
    busy_ = false;
    doing_.clear();
    wake_();
  });
  return true;
}

bool ModelSource::Busy() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return busy_;
}

std::string ModelSource::Doing() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return doing_;
}

std::optional<convert::Served> ModelSource::Take() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::optional<convert::Served> done;
  done.swap(done_);
  return done;
}

}  // namespace window
