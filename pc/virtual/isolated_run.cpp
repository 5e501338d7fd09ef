// Isolated runs: the program runs in a child process, so that every run
// starts from fresh static state, and the child sends its result back
// through a pipe in a small binary form that the parent checks on reading.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "pc/virtual/board.h"
#include "pc/virtual/machine.h"

namespace vpc {

namespace {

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

RunResult FailedChild(const std::string& why) {
  fprintf(stderr, "virtual PC: machine failure: %s\n", why.c_str());
  RunResult r;
  r.exit_code = -1;
  r.failure = why;
  return r;
}

}  // namespace

RunResult Machine::RunIsolated(void (*program)()) {
  int fds[2];
  if (pipe(fds) != 0) return FailedChild("cannot create a pipe for the isolated run");
  // Text still buffered at the fork would be printed twice, since the child flushes its copy as
  // well.
  fflush(stdout);
  fflush(stderr);
  pid_t pid = fork();
  if (pid < 0) {
    close(fds[0]);
    close(fds[1]);
    return FailedChild("cannot fork the isolated run");
  }
  if (pid == 0) {
    close(fds[0]);
    // The run changes only the child's copy of the board; the parent's stays as it was.
    std::string data = Serialize(board_->RunHere(program));
    const char* p = data.data();
    size_t left = data.size();
    while (left > 0) {
      ssize_t n = write(fds[1], p, left);
      if (n <= 0) _exit(3);
      p += n;
      left -= static_cast<size_t>(n);
    }
    fflush(stdout);
    fflush(stderr);
    // Skips the exit handlers and static destructors inherited from the parent, hence the explicit
    // flushes above.
    _exit(0);
  }
  // While the parent held this end open, its read would never see end of file.
  close(fds[1]);
  std::string data;
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n > 0) {
      data.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || errno != EINTR) {
      break;
    }
  }
  close(fds[0]);
  int status = 0;
  // Waiting comes after the pipe is drained: a child whose result overfills the pipe blocks in
  // write until someone reads.
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    return FailedChild(std::string("the isolated run died of signal ") +
                       strsignal(WTERMSIG(status)));
  RunResult r;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Deserialize(data, &r))
    return FailedChild("the isolated run sent back no result");
  return r;
}

}  // namespace vpc
