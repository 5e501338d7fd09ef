// Isolated runs: the program runs in a child process, so that every run
// starts from fresh static state, and the child sends its result back
// through a pipe in a small binary form that the parent checks on reading.
//
// A child forked from a process whose other threads may hold locks (the
// allocator's among them) could wait on them for ever, so a process with
// other threads starts its own executable afresh instead: before main, that
// child takes the run's settings from a memory file, runs and ends. Either
// child dies with the thread that started it, holds no descriptor but the
// standard streams and its own, and is killed when its time is up.
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "pc/virtual/board.h"
#include "pc/virtual/machine.h"

extern char** environ;

namespace vpc {

namespace {

RunResult FailedChild(const std::string& why) {
  fprintf(stderr, "virtual PC: machine failure: %s\n", why.c_str());
  RunResult r;
  r.exit_code = -1;
  r.failure = why;
  return r;
}

#ifndef __EMSCRIPTEN__

// Runs the program in a forked child and brings its RunResult back over a pipe. The child
// serializes the result field by field in native byte layout, which suffices because both ends are
// the same program image. The parent reads to end of file, reaps the child, and accepts the data
// only after a clean exit and a complete parse. Other outcomes become a result with exit code -1
// and a failure text.
void Put(std::string& out, const void* data, size_t size) {
  out.append(static_cast<const char*>(data), size);
}
template <typename T>
void Put(std::string& out, T value) {
  Put(out, &value, sizeof value);
}
void PutString(std::string& out, const std::string& s) {
  Put<uint64_t>(out, s.size());
  out += s;
}

// Once ok turns false it stays false, and a failed read yields zero or an empty string, so callers
// can read several fields and check once.
struct Reader {
  const std::string& in;
  size_t at = 0;
  bool ok = true;
  void Get(void* data, size_t size) {
    if (at + size > in.size()) {
      ok = false;
      return;
    }
    if (size == 0) return;  // an empty list has no buffer to copy into
    memcpy(data, in.data() + at, size);
    at += size;
  }
  template <typename T>
  T Get() {
    T value{};
    Get(&value, sizeof value);
    return value;
  }
  std::string GetString() {
    uint64_t size = Get<uint64_t>();
    if (!ok || at + size > in.size()) {
      ok = false;
      return std::string();
    }
    std::string s = in.substr(at, size);
    at += size;
    return s;
  }
};

std::string Serialize(const RunResult& r) {
  std::string out;
  Put<int32_t>(out, r.exit_code);
  PutString(out, r.stdout_text);
  Put<uint64_t>(out, r.frames);
  Put<uint64_t>(out, r.frame_hashes.size());
  Put(out, r.frame_hashes.data(), r.frame_hashes.size() * sizeof(uint64_t));
  Put<uint32_t>(out, r.bios_ticks);
  Put<uint32_t>(out, r.bios_keys_buffered);
  Put<uint64_t>(out, r.virtual_ns);
  const Contract& c = r.contract;
  // The order must match the flags array in Deserialize, one byte each.
  const bool flags[] = {c.vector8_restored, c.vector9_restored,   c.pit_restored,      c.text_mode,
                        c.eoi_balanced,     c.interrupts_enabled, r.video_mode_changed};
  for (bool f : flags) Put<uint8_t>(out, f);
  PutString(out, r.failure);
  return out;
}

bool Deserialize(const std::string& in, RunResult* r) {
  Reader rd{in};
  r->exit_code = rd.Get<int32_t>();
  r->stdout_text = rd.GetString();
  r->frames = rd.Get<uint64_t>();
  uint64_t hashes = rd.Get<uint64_t>();
  // Checked before resize, so a bad count cannot ask for huge memory; dividing avoids overflow. An
  // 80-byte input admits at most 10 hashes.
  if (!rd.ok || hashes > in.size() / sizeof(uint64_t)) return false;
  r->frame_hashes.resize(hashes);
  rd.Get(r->frame_hashes.data(), hashes * sizeof(uint64_t));
  r->bios_ticks = rd.Get<uint32_t>();
  r->bios_keys_buffered = rd.Get<uint32_t>();
  r->virtual_ns = rd.Get<uint64_t>();
  Contract& c = r->contract;
  bool* flags[] = {&c.vector8_restored, &c.vector9_restored,   &c.pit_restored,       &c.text_mode,
                   &c.eoi_balanced,     &c.interrupts_enabled, &r->video_mode_changed};
  for (bool* f : flags) *f = rd.Get<uint8_t>() != 0;
  r->failure = rd.GetString();
  // Bytes left over mean the two sides disagree on the fields, so that fails too.
  return rd.ok && rd.at == in.size();
}

// The variable that marks a fresh start made for an isolated run.
const char kChildVariable[] = "SPIN3DS_ISOLATED_RUN";

// What a fresh machine needs to run as this one would: its settings and the
// code it runs. False when the code lives outside this executable.
// Every setting travels but isolate and isolate_seconds, the parent's.
static_assert(sizeof(void*) != 8 || sizeof(Config) == 176,
              "a new setting of Config travels in the request too");
bool SerializeRequest(const Config& c, void (*program)(), std::string* out) {
  int64_t program_at = 0, run_error_at = 0;
  if (!children::DistanceOf(reinterpret_cast<const void*>(program), &program_at)) return false;
  if (c.run_error &&
      !children::DistanceOf(reinterpret_cast<const void*>(c.run_error), &run_error_at))
    return false;
  Put<int64_t>(*out, program_at);
  Put<uint8_t>(*out, c.run_error != nullptr);
  Put<int64_t>(*out, run_error_at);
  Put<uint8_t>(*out, c.clock == ClockMode::RealTime);
  Put<uint32_t>(*out, c.port_cost_ns);
  PutString(*out, c.root_dir);
  Put<uint64_t>(*out, c.mapped_files.size());
  for (const auto& file : c.mapped_files) {
    PutString(*out, file.first);
    PutString(*out, file.second);
  }
  Put<uint64_t>(*out, c.memory_files.size());
  for (const auto& file : c.memory_files) {
    PutString(*out, file.first);
    const std::vector<uint8_t>& bytes = *file.second;
    PutString(*out, std::string(bytes.begin(), bytes.end()));
  }
  Put<uint64_t>(*out, c.port_write_log_limit);
  Put<int64_t>(*out, c.file_reads_before_error);
  Put<uint8_t>(*out, c.hash_frames);
  return true;
}

bool DeserializeRequest(const std::string& in, Config* c, void (**program)()) {
  Reader rd{in};
  *program = reinterpret_cast<void (*)()>(children::CodeAt(rd.Get<int64_t>()));
  const bool has_run_error = rd.Get<uint8_t>() != 0;
  const int64_t run_error = rd.Get<int64_t>();
  c->run_error =
      has_run_error ? reinterpret_cast<void (*)(uint8_t)>(children::CodeAt(run_error)) : nullptr;
  c->clock = rd.Get<uint8_t>() != 0 ? ClockMode::RealTime : ClockMode::Deterministic;
  c->port_cost_ns = rd.Get<uint32_t>();
  c->root_dir = rd.GetString();
  for (uint64_t n = rd.Get<uint64_t>(); rd.ok && n > 0; --n) {
    const std::string name = rd.GetString();
    c->mapped_files[name] = rd.GetString();
  }
  for (uint64_t n = rd.Get<uint64_t>(); rd.ok && n > 0; --n) {
    const std::string name = rd.GetString();
    const std::string bytes = rd.GetString();
    c->memory_files[name] =
        std::make_shared<const std::vector<uint8_t>>(bytes.begin(), bytes.end());
  }
  c->port_write_log_limit = rd.Get<uint64_t>();
  c->file_reads_before_error = rd.Get<int64_t>();
  c->hash_frames = rd.Get<uint8_t>() != 0;
  c->isolate = false;
  return rd.ok && rd.at == in.size();
}

void WriteResult(int fd, const RunResult& r) {
  const std::string data = Serialize(r);
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    const ssize_t n = write(fd, p, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) _exit(3);
    p += n;
    left -= static_cast<size_t>(n);
  }
  fflush(stdout);
  fflush(stderr);
}

// The fresh start, before main and before the executable's own static
// objects are all made (the machine and the program need none of them).
__attribute__((constructor)) void RunAsStartedChild() {
  std::string request;
  if (!children::TakeRequest(kChildVariable, &request)) return;
  Config config;
  void (*program)() = nullptr;
  if (!DeserializeRequest(request, &config, &program)) _exit(5);
  RunResult result;
  {
    Machine machine(config);
    result = machine.Run(program);
  }
  WriteResult(children::kResultFd, result);
  _exit(0);
}

// Reads the child's result until it closes the pipe or its time is up,
// reaps it whatever happened and judges how it ended.
RunResult Collect(pid_t pid, int fd, unsigned seconds) {
  std::string data;
  bool late = false;
  const int status = children::Collect(
      pid, fd, seconds, [&](const char* piece, size_t size) { data.append(piece, size); }, &late);
  if (late)
    return FailedChild("the isolated run took longer than the limit of " + std::to_string(seconds) +
                       " seconds");
  if (WIFSIGNALED(status))
    return FailedChild(std::string("the isolated run died of signal ") +
                       strsignal(WTERMSIG(status)));
  RunResult r;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Deserialize(data, &r))
    return FailedChild("the isolated run sent back no result");
  return r;
}

#endif  // __EMSCRIPTEN__

}  // namespace

#ifndef __EMSCRIPTEN__

namespace children {
namespace {

// A fresh start finds its request on this descriptor.
const int kRequestFd = 3;

// Code travels as its distance from this function, the same in every start
// of the executable wherever it is placed.
void Anchor() {}

const void* ObjectOf(const void* code) {
  Dl_info info;
  return dladdr(code, &info) != 0 ? info.dli_fbase : nullptr;
}

// Where the anchor lies in the executable: a rebuilt file, started afresh
// under the same name, tells itself apart by it.
int64_t AnchorInObject() {
  const void* anchor = reinterpret_cast<const void*>(&Anchor);
  return reinterpret_cast<intptr_t>(anchor) - reinterpret_cast<intptr_t>(ObjectOf(anchor));
}

bool WriteAllTo(int fd, const std::string& data) {
  for (size_t done = 0; done < data.size();) {
    const ssize_t n = write(fd, data.data() + done, data.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool OtherThreadsRun() {
  FILE* status = fopen("/proc/self/status", "r");
  if (!status) return true;
  char line[256];
  long threads = 0;
  while (fgets(line, sizeof line, status))
    if (sscanf(line, "Threads: %ld", &threads) == 1) break;
  fclose(status);
  return threads != 1;
}

void DieWithParent(pid_t parent) {
  prctl(PR_SET_PDEATHSIG, SIGKILL);
  if (getppid() != parent) _exit(1);
}

bool DistanceOf(const void* code, int64_t* distance) {
  const void* anchor = reinterpret_cast<const void*>(&Anchor);
  if (ObjectOf(anchor) == nullptr || ObjectOf(code) != ObjectOf(anchor)) return false;
  *distance = reinterpret_cast<intptr_t>(code) - reinterpret_cast<intptr_t>(anchor);
  return true;
}

const void* CodeAt(int64_t distance) {
  return reinterpret_cast<const void*>(reinterpret_cast<intptr_t>(&Anchor) + distance);
}

pid_t StartAfresh(const char* variable, const std::string& request, int result_fd) {
  const int memory = memfd_create("request", MFD_CLOEXEC);
  if (memory < 0) return -1;
  pid_t pid = -1;
  // The child's descriptors are copied from ones above them, so that each
  // copy is a real one (which drops close-on-exec), and all the rest are
  // closed.
  const int request_copy = fcntl(memory, F_DUPFD_CLOEXEC, kResultFd + 1);
  const int result_copy = fcntl(result_fd, F_DUPFD_CLOEXEC, kResultFd + 1);
  std::string whole;
  Put<int64_t>(whole, AnchorInObject());
  whole += request;
  if (WriteAllTo(memory, whole) && lseek(memory, 0, SEEK_SET) == 0 && request_copy >= 0 &&
      result_copy >= 0) {
    std::vector<std::string> variables;
    const std::string mine = std::string(variable) + "=";
    for (char** v = environ; *v; ++v)
      if (strncmp(*v, mine.c_str(), mine.size()) != 0) variables.push_back(*v);
    variables.push_back(mine + std::to_string(getpid()));
    std::vector<char*> envp;
    for (std::string& v : variables) envp.push_back(&v[0]);
    envp.push_back(nullptr);
    char name[] = "/proc/self/exe";
    char* argv[] = {name, nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, request_copy, kRequestFd);
    posix_spawn_file_actions_adddup2(&actions, result_copy, kResultFd);
    posix_spawn_file_actions_addclosefrom_np(&actions, kResultFd + 1);
    if (posix_spawn(&pid, name, &actions, nullptr, argv, envp.data()) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
  }
  for (int fd : {memory, request_copy, result_copy})
    if (fd >= 0) close(fd);
  return pid;
}

bool TakeRequest(const char* variable, std::string* request) {
  const char* parent = getenv(variable);
  if (parent == nullptr) return false;
  DieWithParent(static_cast<pid_t>(atol(parent)));
  std::string whole;
  char buffer[65536];
  for (;;) {
    const ssize_t n = read(kRequestFd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) _exit(4);
    if (n == 0) break;
    whole.append(buffer, static_cast<size_t>(n));
  }
  close(kRequestFd);
  Reader rd{whole};
  if (rd.Get<int64_t>() != AnchorInObject()) _exit(5);  // another build of the file
  *request = whole.substr(rd.at);
  return true;
}

int Collect(pid_t child, int fd, unsigned seconds,
            const std::function<void(const char* data, size_t size)>& received, bool* late) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  *late = false;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          deadline - std::chrono::steady_clock::now())
                          .count();
    if (left <= 0) {
      *late = true;
      kill(child, SIGKILL);
      break;
    }
    pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, static_cast<int>(std::min<long long>(left, 60000))) <= 0) continue;
    char buffer[65536];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // the child has ended, one way or another
    received(buffer, static_cast<size_t>(n));
  }
  close(fd);
  int status = 0;
  while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

}  // namespace children

RunResult Machine::RunIsolated(void (*program)()) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return FailedChild("cannot create a pipe for the isolated run");
  fflush(stdout);
  fflush(stderr);
  const unsigned seconds = board_->Settings().isolate_seconds;
  // Keys and callbacks cannot be sent to a fresh start; a host that gives
  // them runs its isolated runs from one thread, where a fork is sound.
  std::string request;
  if (!hooked_ && children::OtherThreadsRun() &&
      SerializeRequest(board_->Settings(), program, &request)) {
    const pid_t pid = children::StartAfresh(kChildVariable, request, fds[1]);
    close(fds[1]);
    if (pid < 0) {
      close(fds[0]);
      return FailedChild("cannot start the isolated run");
    }
    return Collect(pid, fds[0], seconds);
  }
  const pid_t parent = getpid();
  const pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return FailedChild("cannot fork the isolated run");
  }
  if (pid == 0) {
    children::DieWithParent(parent);
    // Every descriptor of the parent closed but the standard streams and the
    // result's pipe: an orphan must hold nobody's pipe open.
    const int out = fds[1] < 3 ? fcntl(fds[1], F_DUPFD, 3) : fds[1];
    close_range(3, static_cast<unsigned>(out) - 1, 0);
    close_range(static_cast<unsigned>(out) + 1, ~0U, 0);
    WriteResult(out, board_->RunHere(program));
    _exit(0);
  }
  close(fds[1]);
  return Collect(pid, fds[0], seconds);
}

#else

// The page runs a check in a fresh instance of its own; nothing starts
// processes there.
RunResult Machine::RunIsolated(void (*)()) {
  return FailedChild("an isolated run needs a host that starts processes");
}

#endif  // __EMSCRIPTEN__

}  // namespace vpc
