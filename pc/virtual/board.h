// The board of the virtual PC, private to pc/virtual: the devices, the CPU's
// interrupt state and vector table, and the run state, wired together
// through port dispatch and the clock's event schedule. pc/platform.h calls
// land here; hosts see it only through vpc::Machine.
#pragma once
#include <setjmp.h>
#include <stdint.h>

#include <functional>
#include <string>
#include <vector>

#include "pc/platform.h"
#include "pc/virtual/bios.h"
#include "pc/virtual/clock.h"
#include "pc/virtual/dos.h"
#include "pc/virtual/inspect.h"
#include "pc/virtual/kbc.h"
#include "pc/virtual/machine.h"
#include "pc/virtual/pic.h"
#include "pc/virtual/pit.h"
#include "pc/virtual/vga.h"

namespace vpc {

// Program handler bodies get far addresses in a code segment of their own.
constexpr pc::FarPtr kProgramEntryBase = 0x10000100;
constexpr int kMaxInterruptEntries = 8;
// Deeper nesting than this means handlers re-enter without end.
constexpr int kMaxInterruptDepth = 32;
// A halt that sees no interrupt for this long would hang a real PC.
constexpr Nanos kHaltLimit = 10 * kNanosPerSecond;

struct Board {
  explicit Board(const Config& config);

  // Port accesses from the program or the BIOS: each is an interrupt point.
  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);
  uint16_t In16(uint16_t port);
  void Out16(uint16_t port, uint16_t value);
  void EnableInterrupts();
  // HLT, or STI immediately followed by HLT.
  void Halt(bool enable_first);
  // Runs the handler at a far address the way INT or an IRQ would: IF saved,
  // set to if_inside for the handler, restored by its IRET.
  void RunHandler(pc::FarPtr handler, bool if_inside);
  pc::FarPtr EntryFor(pc::InterruptBody body);

  // The run (run.cpp). Ends the program run with an exit code (DOS INT 21h
  // AH 4Ch).
  [[noreturn]] void End(uint8_t code);
  // Stops the run (or, outside a run, the host process) with a message: the
  // program did something that would hang or crash a real PC.
  [[noreturn]] void Fail(const char* message);

  // Runs the program body in this process until it ends.
  RunResult RunHere(void (*program)());
  Contract CheckContract() const;

  // Time passes to t, handling every event due on the way in time order.
  void AdvanceTo(Nanos t);
  void HandleEvent(EventSource source);
  void ChargePortAccess();
  // Time passes to t (if later), with the events due by then.
  void PassTo(Nanos t);
  // Real time: the virtual time of the host clock now, but never past limit
  // or the next event.
  Nanos RealTimeNow(Nanos limit = kNever);
  uint8_t ReadStatusInRealTime();
  void AfterAccess();
  void Deliver();
  void Invoke(pc::FarPtr handler);
  uint8_t DeviceRead(uint16_t port);
  void DeviceWrite(uint16_t port, uint8_t value);
  void LogWrite(uint16_t port, uint16_t value, bool word) {
    if (port_writes.size() < config.port_write_log_limit)
      port_writes.push_back({port, value, word});
  }
  void Reschedule();

  // True when the next port access can only charge its time (nothing due,
  // nothing to serve or deliver): a write that leaves the schedule and the
  // PIC alone may then skip Out8.
  bool QuietPortAccess() const {
    return config.clock == ClockMode::Deterministic &&
           clock.Next() > clock.now + config.port_cost_ns && point_callbacks.empty() &&
           port_writes.size() >= config.port_write_log_limit && !error_pending &&
           !(interrupt_flag && pic.AnyRequest());
  }

  Config config;
  Clock clock;
  Vga vga;
  Pit pit;
  Pic pic;
  Kbc kbc;
  Bios bios;
  Dos dos;

  // CPU.
  bool interrupt_flag = true;
  int depth = 0;
  uint64_t served = 0;    // interrupts delivered since the machine started
  uint64_t accesses = 0;  // port accesses since the machine started
  // The last read of input status 1 in real time: its value, the access it
  // was, how many reads in a row before it gave the same value, and when
  // the value changes next.
  uint8_t status_value = 0;
  uint64_t status_access = 0;
  int status_repeats = 0;
  Nanos status_change = kNever;
  pc::FarPtr vectors[256];
  pc::InterruptBody entries[kMaxInterruptEntries] = {};
  int entry_count = 0;

  // The run.
  bool in_run = false;
  jmp_buf end_of_run;
  bool error_pending = false;
  uint8_t error_code = 0;
  RunResult result;
  bool mode_changed = false;
  std::string stdout_text;
  uint64_t frames = 0;
  std::vector<uint64_t> frame_hashes;
  std::vector<FrameCallback> frame_callbacks;
  std::vector<std::function<void(uint64_t)>> point_callbacks;
  std::vector<PortWrite> port_writes;
  uint8_t frame[kFrameBytes];
};

// The machine that platform calls reach; set while a Machine exists. Each
// thread has its own, so that a front end can check a model file on one
// (in a child process) while its program runs on another.
extern thread_local Board* current;

}  // namespace vpc
