// For tests of child processes that must not hold their parent's
// descriptors or outlive it: what /proc says of a process, and a thread
// that makes this process one of many threads.
#pragma once
#include <sys/types.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace support {

// The processes whose parent is pid, now.
std::vector<pid_t> ChildrenOf(pid_t pid);
// What each descriptor of pid beyond the standard streams names (such as
// "pipe:[1234]"), by descriptor number.
std::vector<std::string> DescriptorsBeyondStdio(pid_t pid);
// What the descriptor fd of this process names, in the same form.
std::string DescriptorName(int fd);
// pid has ended: no such process, or one that has died and waits to be
// reaped.
bool Ended(pid_t pid);

// What a child that stalls holds while its parent lives, and whether it
// ends once the parent is killed.
struct StalledChild {
  pid_t pid = -1;  // -1: the child never said it had started
  std::string first_argument;
  std::vector<std::string> held;   // DescriptorsBeyondStdio
  bool held_parents_pipe = false;  // a pipe its parent had but never gave it
  bool ended_with_parent = false;
};
// Forks a parent that holds pipes it gives nobody and runs parent_body,
// which starts one child that writes a line to report_fd (itself, or its
// parent for it) once it has started, and then stalls.
StalledChild WatchStalledChild(const std::function<void(int report_fd)>& parent_body);

// Another thread of this process, idle for as long as the object lives.
class OtherThread {
 public:
  OtherThread();
  ~OtherThread();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  std::thread thread_;
};

}  // namespace support
