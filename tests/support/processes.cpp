// Reads /proc: each process's stat line for its parent and state, and its
// fd folder for what it holds; and the idle thread.
#include "tests/support/processes.h"

#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>

#include "tests/support/command.h"

namespace support {
namespace {

// The state letter and the parent from /proc/PID/stat; false when pid is
// gone. The name in parentheses may hold spaces, so the fields are read
// after its closing parenthesis.
bool Stat(pid_t pid, char* state, pid_t* parent) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return false;
  // The last parenthesis is the one to find, since a process name may hold one itself: "12 (a) b)
  // S 7" gives state S and parent 7.
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(line.substr(close + 1));
  return static_cast<bool>(rest >> *state >> *parent);
}

// readlink adds no terminating zero, so its count sets the length; a failed read, as when the
// descriptor has closed meanwhile, gives an empty string.
std::string Link(const std::string& path) {
  char target[256];
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n < 0 ? std::string() : std::string(target, static_cast<size_t>(n));
}

// The numeric entries of a /proc folder.
std::vector<long> Numbers(const std::string& folder) {
  std::vector<long> numbers;
  DIR* dir = opendir(folder.c_str());
  if (!dir) return numbers;
  while (const dirent* entry = readdir(dir)) {
    char* end = nullptr;
    const long n = strtol(entry->d_name, &end, 10);
    // Takes an entry only when the whole name is a number, which passes over "self" and "..".
    if (end != entry->d_name && *end == '\0') numbers.push_back(n);
  }
  closedir(dir);
  return numbers;
}

}  // namespace

std::vector<pid_t> ChildrenOf(pid_t pid) {
  std::vector<pid_t> children;
  for (long candidate : Numbers("/proc")) {
    char state = 0;
    pid_t parent = 0;
    if (Stat(static_cast<pid_t>(candidate), &state, &parent) && parent == pid)
      children.push_back(static_cast<pid_t>(candidate));
  }
  return children;
}

std::vector<std::string> DescriptorsBeyondStdio(pid_t pid) {
  const std::string folder = "/proc/" + std::to_string(pid) + "/fd";
  std::vector<std::string> names;
  for (long fd : Numbers(folder))
    if (fd > 2) names.push_back(Link(folder + "/" + std::to_string(fd)));
  return names;
}

std::string DescriptorName(int fd) { return Link("/proc/self/fd/" + std::to_string(fd)); }

bool Ended(pid_t pid) {
  char state = 0;
  pid_t parent = 0;
  return !Stat(pid, &state, &parent) || state == 'Z' || state == 'X';
}

StalledChild WatchStalledChild(const std::function<void(int report_fd)>& parent_body) {
  StalledChild watched;
  int leak[2], report[2];
  if (pipe(leak) != 0) return watched;
  if (pipe(report) != 0) {
    close(leak[0]);
    close(leak[1]);
    return watched;
  }
  // Text still buffered at the fork would be copied into the child and could be printed twice.
  fflush(stdout);
  fflush(stderr);
  const pid_t parent = fork();
  if (parent == 0) {
    parent_body(report[1]);
    _exit(0);
  }
  // With this copy of the write end closed, poll also wakes by hang-up once no other process holds
  // one, rather than waiting out its full time.
  close(report[1]);
  pollfd started = {report[0], POLLIN, 0};
  const std::vector<pid_t> children =
      parent > 0 && poll(&started, 1, static_cast<int>(kPatience * 1000)) == 1
          ? ChildrenOf(parent)
          : std::vector<pid_t>();
  // Looked at before the kill below, since an orphan gets a new parent and ChildrenOf would no
  // longer find it.
  if (children.size() == 1) {
    watched.pid = children[0];
    std::ifstream in("/proc/" + std::to_string(watched.pid) + "/cmdline");
    std::getline(in, watched.first_argument, '\0');
    watched.held = DescriptorsBeyondStdio(watched.pid);
    // Both ends of a pipe share one name, its inode number, in every process, so a leak of either
    // end matches; the pipes must still be open here to be named.
    for (int fd : {leak[0], leak[1], report[0]})
      for (const std::string& name : watched.held)
        if (name == DescriptorName(fd)) watched.held_parents_pipe = true;
  }
  for (int fd : {leak[0], leak[1], report[0]}) close(fd);
  if (parent > 0) {
    kill(parent, SIGKILL);
    waitpid(parent, nullptr, 0);
  }
  // The child is not this process's to reap, so Ended also accepts a zombie.
  if (watched.pid > 0) watched.ended_with_parent = WaitUntil([&] { return Ended(watched.pid); });
  return watched;
}

OtherThread::OtherThread()
    : thread_([this] {
        // The members used here are declared before thread_, so they exist when it starts.
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return done_; });
      }) {}

OtherThread::~OtherThread() {
  {
    // Setting done_ under the lock keeps the wake-up from falling between the thread's check and
    // its sleep, which would hang the join.
    std::lock_guard<std::mutex> lock(mutex_);
    done_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

}  // namespace support
