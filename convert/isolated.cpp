// The child is a fork of the converter with hard limits, or, for work of
// the executable's own while other threads run, the executable started
// afresh under the same limits; the parent reads the pipe until the child
// closes it or the deadline passes, then judges how the child ended and
// whether what it sent is whole.
#include "convert/isolated.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <new>

#include "pc/virtual/machine.h"

namespace convert {
namespace {

// The stream in the pipe: any number of progress records, then one result.
const char kProgressRecord = 'P';  // then one byte, 0 to 100
const char kResultRecord = 'R';    // then the length in 8 bytes, then the bytes

// The child's own exit codes.
const int kChildOutOfMemory = 101;
const int kChildThrew = 102;

void WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(1);  // the parent has gone; nobody is left to tell
    data += n;
    size -= static_cast<size_t>(n);
  }
}

// Address space the process holds now, from /proc; 0 when unknown.
size_t MappedBytes() {
  FILE* statm = fopen("/proc/self/statm", "r");
  if (!statm) return 0;
  unsigned long pages = 0;
  if (fscanf(statm, "%lu", &pages) != 1) pages = 0;
  fclose(statm);
  return pages * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

void SetLimit(int resource, rlim_t soft, rlim_t hard) {
  const rlimit limit = {soft, hard};
  setrlimit(resource, &limit);
}

[[noreturn]] void RunChild(int fd, pid_t parent, const std::function<void(Channel&)>& body,
                           const Limits& limits) {
  // The child must not outlive a converter that was itself stopped.
  vpc::children::DieWithParent(parent);
  // The pipe above the standard streams, and no other descriptor of the
  // converter's kept: a child that hangs must hold nobody's pipe open.
  if (fd < 3) fd = fcntl(fd, F_DUPFD, 3);
  close_range(3, static_cast<unsigned>(fd) - 1, 0);
  close_range(static_cast<unsigned>(fd) + 1, ~0U, 0);
  const int null = open("/dev/null", O_RDWR);
  for (int stream = 0; stream < 3; ++stream) dup2(null, stream);
  if (null > 2) close(null);
  // Should the machine run short of memory, the child is the one to go;
  // where that cannot be set, the child goes on all the same.
  const int oom = open("/proc/self/oom_score_adj", O_WRONLY);
  if (oom >= 0) {
    if (write(oom, "1000", 4) != 4) {
    }
    close(oom);
  }
  // A crash ends the child by its signal, whatever handlers the build has
  // put in (a sanitizer's would turn it into an exit code).
  for (int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) signal(crash, SIG_DFL);
  SetLimit(RLIMIT_CORE, 0, 0);
  SetLimit(RLIMIT_CPU, limits.seconds, limits.seconds + 1);
  // The budget is counted from what the process maps already: a sanitizer
  // build reserves terabytes of shadow memory at start, a normal one some
  // tens of megabytes of libraries.
  const rlim_t space = MappedBytes() + (static_cast<rlim_t>(limits.megabytes) << 20);
  SetLimit(RLIMIT_AS, space, space);
  std::set_new_handler([] { _exit(kChildOutOfMemory); });
  try {
    Channel channel(fd);
    body(channel);
  } catch (...) {
    _exit(kChildThrew);
  }
  _exit(0);
}

// What the child sent after its progress records: one whole result, or
// nothing usable.
bool TakeResult(const std::string& received, size_t at, std::string& result) {
  uint64_t length = 0;
  if (received.size() - at < 1 + sizeof length || received[at] != kResultRecord) return false;
  std::memcpy(&length, &received[at + 1], sizeof length);
  at += 1 + sizeof length;
  if (length != received.size() - at) return false;
  result = received.substr(at);
  return true;
}

}  // namespace

void Channel::Progress(int percent) {
  const char record[2] = {kProgressRecord, static_cast<char>(std::clamp(percent, 0, 100))};
  WriteAll(fd_, record, sizeof record);
}

void Channel::Result(const std::string& bytes) {
  char header[1 + sizeof(uint64_t)] = {kResultRecord};
  const uint64_t length = bytes.size();
  std::memcpy(header + 1, &length, sizeof length);
  WriteAll(fd_, header, sizeof header);
  WriteAll(fd_, bytes.data(), bytes.size());
}

namespace {

// Reads what the child sends until it closes the pipe or its time is up,
// reaps it whatever happened and judges how it ended.
Isolated Collect(pid_t child, int fd, const Limits& limits, const std::string& what,
                 const std::function<void(int)>& progress) {
  Isolated run;
  std::string received;
  size_t passed = 0;  // bytes of progress records already passed on
  bool late = false;
  const int status = vpc::children::Collect(
      child, fd, limits.seconds,
      [&](const char* piece, size_t size) {
        received.append(piece, size);
        while (passed + 2 <= received.size() && received[passed] == kProgressRecord) {
          if (progress) progress(static_cast<uint8_t>(received[passed + 1]));
          passed += 2;
        }
      },
      &late);

  const std::string seconds = std::to_string(limits.seconds);
  if (late || (WIFSIGNALED(status) && WTERMSIG(status) == SIGXCPU)) {
    run.error = what + " took longer than the limit of " + seconds + " seconds";
  } else if (WIFSIGNALED(status)) {
    run.error = what + " crashed on it (" + strsignal(WTERMSIG(status)) + ")";
    run.crashed = true;
  } else if (WEXITSTATUS(status) == kChildOutOfMemory) {
    run.error =
        what + " needed more memory than the limit of " + std::to_string(limits.megabytes) + " MB";
  } else if (WEXITSTATUS(status) == kChildThrew) {
    run.error = what + " failed on it";
  } else if (WEXITSTATUS(status) != 0) {
    run.error = what + " stopped with exit code " + std::to_string(WEXITSTATUS(status));
  } else if (!TakeResult(received, passed, run.result)) {
    run.error = what + " handed back a damaged result";
  } else {
    run.ok = true;
  }
  return run;
}

// The variable that marks a fresh start made for the work.
const char kChildVariable[] = "SPIN3DS_ISOLATED_WORK";

// The fresh start, before main: the work, its argument and its limits come
// in the request.
__attribute__((constructor)) void WorkAsStartedChild() {
  std::string request;
  if (!vpc::children::TakeRequest(kChildVariable, &request)) return;
  int64_t work_at = 0;
  uint64_t seconds = 0, megabytes = 0;
  const size_t head = sizeof work_at + sizeof seconds + sizeof megabytes;
  if (request.size() < head) _exit(1);
  std::memcpy(&work_at, &request[0], sizeof work_at);
  std::memcpy(&seconds, &request[8], sizeof seconds);
  std::memcpy(&megabytes, &request[16], sizeof megabytes);
  const Work work = reinterpret_cast<Work>(vpc::children::CodeAt(work_at));
  const std::string argument = request.substr(head);
  Limits limits;
  limits.seconds = static_cast<unsigned>(seconds);
  limits.megabytes = static_cast<size_t>(megabytes);
  RunChild(
      vpc::children::kResultFd, getppid(), [&](Channel& channel) { work(channel, argument); },
      limits);
}

}  // namespace

Isolated RunIsolated(const std::function<void(Channel&)>& body, const Limits& limits,
                     const std::string& what, const std::function<void(int)>& progress) {
  Isolated run;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    run.error = "cannot make a pipe for " + what + ": " + strerror(errno);
    return run;
  }
  const pid_t parent = getpid();
  const pid_t child = fork();
  if (child < 0) {
    run.error = "cannot start a process for " + what + ": " + strerror(errno);
    close(pipe_fds[0]);
    close(pipe_fds[1]);
    return run;
  }
  if (child == 0) {
    close(pipe_fds[0]);
    RunChild(pipe_fds[1], parent, body, limits);
  }
  close(pipe_fds[1]);
  return Collect(child, pipe_fds[0], limits, what, progress);
}

Isolated RunIsolated(Work work, const std::string& argument, const Limits& limits,
                     const std::string& what, const std::function<void(int)>& progress) {
  int64_t work_at = 0;
  if (!vpc::children::OtherThreadsRun() ||
      !vpc::children::DistanceOf(reinterpret_cast<const void*>(work), &work_at))
    return RunIsolated([&](Channel& channel) { work(channel, argument); }, limits, what, progress);
  Isolated run;
  int pipe_fds[2];
  if (pipe2(pipe_fds, O_CLOEXEC) != 0) {
    run.error = "cannot make a pipe for " + what + ": " + strerror(errno);
    return run;
  }
  const uint64_t seconds = limits.seconds, megabytes = limits.megabytes;
  std::string request(reinterpret_cast<const char*>(&work_at), sizeof work_at);
  request.append(reinterpret_cast<const char*>(&seconds), sizeof seconds);
  request.append(reinterpret_cast<const char*>(&megabytes), sizeof megabytes);
  request += argument;
  const pid_t child = vpc::children::StartAfresh(kChildVariable, request, pipe_fds[1]);
  close(pipe_fds[1]);
  if (child < 0) {
    run.error = "cannot start a process for " + what + ": " + strerror(errno);
    close(pipe_fds[0]);
    return run;
  }
  return Collect(child, pipe_fds[0], limits, what, progress);
}

}  // namespace convert
