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

class Board {
 public:
  explicit Board(const Config& config);

  // ---- the platform's calls (platform_virtual.cpp) ----
  // Port accesses from the program or the BIOS: each is an interrupt point.
  uint8_t In8(uint16_t port);
  void Out8(uint16_t port, uint8_t value);
  uint16_t In16(uint16_t port);
  void Out16(uint16_t port, uint16_t value);
  void DisableInterrupts() { interrupt_flag_ = false; }
  void EnableInterrupts();
  // HLT, or STI immediately followed by HLT.
  void Halt(bool enable_first);
  pc::FarPtr Vector(uint8_t vector) const { return vectors_[vector]; }
  void SetVector(uint8_t vector, pc::FarPtr address) { vectors_[vector] = address; }
  pc::FarPtr EntryFor(pc::InterruptBody body);
  // A far call to a handler that ends with IRET (a chained handler): it runs
  // with the caller's IF, and an interrupt pending after its IRET is taken
  // at once.
  void CallAsInterrupt(pc::FarPtr handler);
  Vga& Video() { return vga_; }
  // The BIOS's set-mode call.
  void SetVideoMode(uint8_t mode) {
    vga_.SetMode(mode);
    mode_changed_ = true;
  }
  Dos& DosFiles() { return dos_; }
  // A line to the program's standard output, DOS line end and all.
  void WriteLine(const char* text);

  // ---- the run (run.cpp) ----
  // Ends the program run with an exit code (DOS INT 21h AH 4Ch).
  [[noreturn]] void End(uint8_t code);
  // Stops the run (or, outside a run, the host process) with a message: the
  // program did something that would hang or crash a real PC.
  [[noreturn]] void Fail(const char* message);
  // Runs the program body in this process until it ends.
  RunResult RunHere(void (*program)());
  Contract CheckContract() const;

  // ---- the host's face (machine.cpp) ----
  const Config& Settings() const { return config_; }
  Nanos Now() const { return clock_.now; }
  void QueueKey(Nanos at, uint8_t byte) {
    kbc_.Queue(at, byte);
    clock_.SetDue(kKeyEvent, kbc_.NextEntry());
  }
  void OnFrame(FrameCallback callback) { frame_callbacks_.push_back(std::move(callback)); }
  void OnInterruptPoint(std::function<void(uint64_t)> callback) {
    point_callbacks_.push_back(std::move(callback));
  }
  void SkipPointsUntil(Nanos t) { points_skipped_until_ = t; }
  // Raised at the next interrupt point of the foreground.
  void RaiseRunError(uint8_t code) {
    error_pending_ = true;
    error_code_ = code;
  }

  // ---- what the inspection face reads (inspect.cpp) ----
  const Vga& Video() const { return vga_; }
  const Bios& BiosData() const { return bios_; }
  const Pic& InterruptController() const { return pic_; }
  bool InterruptFlag() const { return interrupt_flag_; }
  int InterruptDepth() const { return depth_; }
  uint64_t InterruptsServed() const { return served_; }
  const std::vector<PortWrite>& PortWrites() const { return port_writes_; }
  void ClearPortWrites() { port_writes_.clear(); }

 private:
  void RunGuarded(void (*program)());
  // Runs the handler at a far address the way INT or an IRQ would: IF saved,
  // set to if_inside for the handler, restored by its IRET.
  void RunHandler(pc::FarPtr handler, bool if_inside);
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
    if (port_writes_.size() < config_.port_write_log_limit)
      port_writes_.push_back({port, value, word});
  }
  void Reschedule();

  // True when the next port access can only charge its time (nothing due,
  // no callback with anything to do, nothing to serve or deliver): a write
  // that leaves the schedule and the PIC alone, or a read that changes
  // neither, may then skip the rest of Out8 or In8.
  bool QuietPortAccess() const {
    const Nanos at = clock_.now + config_.port_cost_ns;
    return config_.clock == ClockMode::Deterministic && clock_.Next() > at &&
           (point_callbacks_.empty() || at < points_skipped_until_) &&
           port_writes_.size() >= config_.port_write_log_limit && !error_pending_ &&
           !(interrupt_flag_ && pic_.AnyRequest());
  }

  Config config_;
  Clock clock_;
  Vga vga_;
  Pit pit_;
  Pic pic_;
  Kbc kbc_;
  Bios bios_;
  Dos dos_;

  // CPU.
  bool interrupt_flag_ = true;
  int depth_ = 0;
  uint64_t served_ = 0;    // interrupts delivered since the machine started
  uint64_t accesses_ = 0;  // port accesses since the machine started
  // The last read of input status 1 in real time: its value, the access it
  // was, how many reads in a row before it gave the same value, and when
  // the value changes next.
  uint8_t status_value_ = 0;
  uint64_t status_access_ = 0;
  int status_repeats_ = 0;
  Nanos status_change_ = kNever;
  pc::FarPtr vectors_[256];
  pc::InterruptBody entries_[kMaxInterruptEntries] = {};
  int entry_count_ = 0;

  // The run.
  bool in_run_ = false;
  jmp_buf end_of_run_;
  bool error_pending_ = false;
  uint8_t error_code_ = 0;
  RunResult result_;
  bool mode_changed_ = false;
  std::string stdout_text_;
  uint64_t frames_ = 0;
  std::vector<uint64_t> frame_hashes_;
  std::vector<FrameCallback> frame_callbacks_;
  std::vector<std::function<void(uint64_t)>> point_callbacks_;
  Nanos points_skipped_until_ = 0;  // see Machine::SkipPointsUntil
  std::vector<PortWrite> port_writes_;
  uint8_t frame_[kFrameBytes];
};

// The machine that platform calls reach; set while a Machine exists. Each
// thread has its own, so that a front end can check a model file on one
// (in a child process) while its program runs on another.
extern thread_local Board* current;

}  // namespace vpc
