// The virtual PC: a software model of the VGA, PIT, PIC, keyboard controller
// and the BIOS and DOS services the program uses. The one header hosts see
// (front ends, the recorder, the converter): a run, the frames and keys
// handed over, and a few questions. What tests and benchmarks inspect is
// pc/virtual/inspect.h. One machine runs at a time on each thread.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <sys/types.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/screen.h"

namespace vpc {

enum class ClockMode { Deterministic, RealTime };

struct Config {
  ClockMode clock = ClockMode::Deterministic;
  // Virtual time charged per port access in deterministic mode (at least 1).
  uint32_t port_cost_ns = 100;
  // Folder that DOS file services open names in ("" = host current folder).
  std::string root_dir;
  // Host files served in place of root_dir's under a DOS name (compared
  // without case, as DOS does), read-only like every file: the frontends'
  // --model gives the program's OBJMODEL.3DS from anywhere.
  std::map<std::string, std::string> mapped_files;
  // Bytes served as read-only files under a DOS name of their own (compared
  // without case; before mapped_files): a converted model lives in memory,
  // where no ending of the host process can leave it behind.
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> memory_files;
  // Run the program in a child process so repeated runs start from fresh
  // static state (tests). The callbacks then run in the child.
  bool isolate = false;
  // Wall-clock time an isolated child has before it is killed and the run
  // fails; a whole turn of the program runs in seconds, even sanitized.
  unsigned isolate_seconds = 600;
  // Port writes kept for PortWrites() (the first ones since the last clear);
  // a long run makes millions.
  size_t port_write_log_limit = size_t{1} << 20;
  // A medium that goes bad: after this many reads of an opened file have
  // succeeded, every further read of it fails with a DOS error (-1: never).
  int64_t file_reads_before_error = -1;
  // FNV-1a 64 of every frame into RunResult.frame_hashes (the recorder and
  // the tests compare them; a window only shows the frames).
  bool hash_frames = true;
  // How the program ends on a run-time error that RaiseRunError raises: its
  // termination chain, pc::Exit. The chain is the program's, linked by whoever
  // runs it, never by the machine; unset, a raised error fails the run.
  void (*run_error)(uint8_t code) = nullptr;
};

struct Contract {
  bool vector8_restored = false;
  bool vector9_restored = false;
  bool pit_restored = false;
  bool text_mode = false;
  bool eoi_balanced = false;
  bool interrupts_enabled = false;
};

struct RunResult {
  int exit_code = 0;
  std::string stdout_text;
  uint64_t frames = 0;                 // frames scanned out in mode 13h
  std::vector<uint64_t> frame_hashes;  // FNV-1a 64 of each frame's RGB24 (Config.hash_frames)
  uint32_t bios_ticks = 0;
  uint32_t bios_keys_buffered = 0;
  uint64_t virtual_ns = 0;  // virtual time at the end
  Contract contract;
  bool video_mode_changed = false;  // any BIOS set-mode call was made
  // Set when the machine stopped the run because the program would hang or
  // crash a real PC (halt with interrupts off, a jump to no handler, runaway
  // nesting, or an isolated child that died); exit_code is then -1.
  std::string failure;
};

// The frames the machine hands over: mode 13h's 320x200 as RGB24, rows top
// to bottom.
constexpr int kFrameBytes = pc::SCREEN_WIDTH * pc::SCREEN_HEIGHT * 3;

// A frame as it is scanned out; frame_number counts the run's frames from 1
// (the same count RunResult.frames ends with).
typedef std::function<void(uint64_t frame_number, const uint8_t* rgb)> FrameCallback;

class Board;

class Machine {
 public:
  explicit Machine(const Config& config);
  ~Machine();

  // Queue a scancode byte for the keyboard controller at a virtual time.
  // Bytes enter port 60h one at a time, each after the previous one was read
  // and acknowledged through port 61h. Call from the machine's own thread
  // (before Run or from a callback).
  void QueueKey(uint64_t at_ns, uint8_t byte);
  // Called at every scan-out (start of vertical retrace in mode 13h).
  void OnFrame(FrameCallback callback);
  // Called at every interrupt point of the program, with the virtual time
  // (tests use it to raise faults or press keys at chosen moments).
  void OnInterruptPoint(std::function<void(uint64_t now_ns)> callback);
  // From inside a callback: a promise that no interrupt-point callback has
  // anything to do before virtual time at_ns (until the next such call;
  // 0 calls them at every point again). The busiest port accesses (the
  // sequencer's writes, the polls of input status 1) then skip the callbacks
  // where nothing else is due, as they do with none attached; every other
  // interrupt point still calls them.
  void SkipPointsUntil(uint64_t at_ns);

  // From inside a callback: press and release Esc now.
  void PressEsc();
  // From inside a callback: raise a run-time error in the program at the
  // current interrupt point; it ends through the termination chain
  // (Config.run_error, normally pc::Exit). Raised while an interrupt handler
  // runs, it waits for the next interrupt point of the foreground, where the
  // program's own code would fail.
  void RaiseRunError(uint8_t code);
  uint64_t Now() const;

  // Runs a program body (normally ProgramMain) until it ends. A body that
  // returns ends with exit code 0 without the termination chain, as a DOS
  // program returning to its PSP. With Config.isolate the run happens in a
  // child process: this machine's own state is then left as it was.
  RunResult Run(void (*program)());

  // What the program has taken over, for hosts that wait for it: a key
  // pressed before the program's keyboard handler is in place goes to the
  // BIOS and is lost.
  bool KeyboardHandlerInstalled() const;  // vector 9 no longer the BIOS's
  bool TimerHandlerInstalled() const;     // vector 8 no longer the BIOS's

 protected:
  Board& board() const;  // for the inspection face (pc/virtual/inspect.h)

 private:
  RunResult RunIsolated(void (*program)());
  std::unique_ptr<Board> board_;
  // Keys or callbacks were given before Run: state that only a forked
  // child, a copy of this process, carries into an isolated run.
  bool hooked_ = false;
};

uint64_t Fnv1a64(const uint8_t* data, size_t size);

// Child processes that run code of this executable's: the isolated runs, and
// the converter's import. In a process with other threads a fork could find
// one of their locks (a sanitizer's allocator's) held for ever, so there the
// child is the executable started afresh, which takes its request before
// main, from a constructor of its own. Not in the page.
namespace children {
// Whether this process runs other threads now.
bool OtherThreadsRun();
// Sets the child to be killed when the thread that started it ends; ends it
// now if its parent is no longer parent.
void DieWithParent(pid_t parent);
// Code of this executable as a distance that a fresh start turns back into
// code; false when code lies outside the executable.
bool DistanceOf(const void* code, int64_t* distance);
const void* CodeAt(int64_t distance);
// Where a fresh start writes its result.
constexpr int kResultFd = 4;
// Starts this executable afresh, marked by the variable, with the request to
// read and result_fd as kResultFd, and no other descriptor but the standard
// streams; its id, or -1.
pid_t StartAfresh(const char* variable, const std::string& request, int result_fd);
// In a constructor: false unless this process is a fresh start marked by
// the variable; else it dies with its parent, and this is its request.
bool TakeRequest(const char* variable, std::string* request);
// Passes on what the child sends on fd until it closes the pipe, or kills
// it once seconds have passed (*late then true); then closes fd, reaps the
// child and gives its wait status.
int Collect(pid_t child, int fd, unsigned seconds,
            const std::function<void(const char* data, size_t size)>& received, bool* late);
}  // namespace children

}  // namespace vpc
