// The virtual PC's board: port dispatch to the devices, the passing of time
// with its events, and interrupt delivery at interrupt points.
#include "pc/virtual/board.h"

#include <stdio.h>

#include "pc/ports.h"

namespace vpc {

thread_local Board* current = nullptr;

Board::Board(const Config& c) : config_(c) {
  // Free port accesses would freeze time in every polling loop.
  if (config_.port_cost_ns == 0) config_.port_cost_ns = 1;
  dos_.SetRoot(config_.root_dir);
  dos_.SetMappedFiles(config_.mapped_files);
  dos_.SetMemoryFiles(config_.memory_files);
  dos_.SetReadsBeforeError(config_.file_reads_before_error);
  for (pc::FarPtr& v : vectors_) v = kBiosDummyHandler;
  vectors_[kFirstIrqVector + kIrqTimer] = kBiosTimerHandler;
  vectors_[kFirstIrqVector + kIrqKeyboard] = kBiosKeyboardHandler;
  clock_.AnchorToHost();
  Reschedule();
}

void Board::Reschedule() {
  clock_.SetDue(kRetraceEvent, vga_.NextRetrace());
  clock_.SetDue(kTimerEvent, pit_.NextEdge());
  clock_.SetDue(kKeyEvent, kbc_.NextEntry());
}

// ---- time and events ----------------------------------------------------

void Board::AdvanceTo(Nanos t) {
  for (;;) {
    EventSource source = clock_.DueBy(t);
    if (source == kEventSources) break;
    Nanos at = clock_.Due(source);
    if (at > clock_.now) clock_.now = at;
    HandleEvent(source);
  }
  if (t > clock_.now) clock_.now = t;
}

void Board::HandleEvent(EventSource source) {
  switch (source) {
    case kRetraceEvent:
      vga_.StartRetrace();
      clock_.SetDue(kRetraceEvent, vga_.NextRetrace());
      if (vga_.Mode() == pc::VIDEO_MODE_13H) {
        if (const char* why = vga_.UnmodelledScanOut()) Fail(why);
        const Nanos host_before = Clock::HostNow();
        ++frames_;
        if (config_.hash_frames || !frame_callbacks_.empty()) {
          vga_.ScanOut(vga_.DisplayedStart(), frame_);
          if (config_.hash_frames) frame_hashes_.push_back(Fnv1a64(frame_, kFrameBytes));
          for (size_t i = 0; i < frame_callbacks_.size(); ++i) frame_callbacks_[i](frames_, frame_);
        }
        // In real time the host's work on the frame is no time for the PC:
        // charged, it would delay the timer IRQ the program locks to the
        // retrace by a fraction of a millisecond, and the lock would break.
        if (config_.clock == ClockMode::RealTime) clock_.Hold(Clock::HostNow() - host_before);
      }
      break;
    case kTimerEvent:
      pit_.PassEdge();
      pic_.Raise(kIrqTimer);
      clock_.SetDue(kTimerEvent, pit_.NextEdge());
      break;
    case kKeyEvent:
      kbc_.Enter();
      pic_.Raise(kIrqKeyboard);
      clock_.SetDue(kKeyEvent, kbc_.NextEntry());
      break;
    case kEventSources: break;
  }
}

void Board::ChargePortAccess() {
  ++accesses_;
  PassTo(config_.clock == ClockMode::Deterministic ? clock_.now + config_.port_cost_ns
                                                   : RealTimeNow());
}

void Board::PassTo(Nanos t) {
  if (clock_.Next() <= t)
    AdvanceTo(t);
  else if (t > clock_.now)
    clock_.now = t;
}

// Virtual time follows the host's clock, but it stops at the first event
// that fell due while the host was away (asleep too long, preempted, busy
// with a frame): the event happens at its own time, at the next interrupt
// point, and the host time past it is held and made up in later halts. So
// a late host never makes the program miss what it waits for: the timer IRQ
// that comes just before the retrace, or the retrace the handler polls for.
Nanos Board::RealTimeNow(Nanos limit) {
  const Nanos t = clock_.HostToVirtual(Clock::HostNow());
  if (clock_.Next() < limit) limit = clock_.Next();
  if (limit < clock_.now) limit = clock_.now;
  if (t <= limit) return t;
  clock_.Hold(t - limit);
  return limit;
}

// Real time: reads of input status 1 with nothing else between are a poll,
// and a poll never reads past a change of the value it has been getting (a
// fast CPU's next read would have seen it). A poll that keeps getting the
// same value waits for that change, and the beam says when it comes: rather
// than spin the host through the wait, the machine sleeps until then (or
// until an event due before it), and the read after the sleep is made at
// that very time. Waits within a line are left to spin, being shorter than
// a sleep and its wake-up.
uint8_t Board::ReadStatusInRealTime() {
  constexpr int kRepeatsOfAPoll = 2;
  constexpr Nanos kShortestSleep = 100000;
  ++accesses_;
  const bool polling = accesses_ == status_access_ + 1;
  if (polling && status_repeats_ >= kRepeatsOfAPoll) {
    const Nanos until = clock_.Next() < status_change_ ? clock_.Next() : status_change_;
    if (until >= clock_.now + kShortestSleep) clock_.SleepUntil(until);
  }
  PassTo(RealTimeNow(polling ? status_change_ : kNever));
  const uint8_t value = DeviceRead(pc::INPUT_STATUS_1);
  status_repeats_ = polling && value == status_value_ ? status_repeats_ + 1 : 0;
  status_value_ = value;
  status_access_ = accesses_;
  status_change_ = vga_.NextStatusChange(clock_.now);
  return value;
}

// ---- interrupt points -----------------------------------------------------

void Board::AfterAccess() {
  for (size_t i = 0; i < point_callbacks_.size(); ++i) point_callbacks_[i](clock_.now);
  // A callback may have queued a key that is due now.
  if (clock_.Next() <= clock_.now) AdvanceTo(clock_.now);
  // A run-time error belongs to the program's own code, not to a handler
  // that happens to run when it is raised.
  if (error_pending_ && depth_ == 0 && in_run_) {
    error_pending_ = false;
    if (!config_.run_error)
      Fail("a run-time error was raised with no Config.run_error to end the program");
    config_.run_error(error_code_);
  }
  if (interrupt_flag_ && pic_.AnyRequest()) Deliver();
}

void Board::Deliver() {
  while (interrupt_flag_) {
    int irq = pic_.Deliverable();
    if (irq < 0) return;
    pic_.Acknowledge(irq);
    ++served_;
    RunHandler(vectors_[kFirstIrqVector + irq], false);
  }
}

void Board::RunHandler(pc::FarPtr handler, bool if_inside) {
  bool saved = interrupt_flag_;
  interrupt_flag_ = if_inside;
  if (++depth_ > kMaxInterruptDepth) Fail("interrupt handlers nest without end");
  Invoke(handler);
  --depth_;
  interrupt_flag_ = saved;
}

void Board::Invoke(pc::FarPtr handler) {
  switch (handler) {
    case kBiosTimerHandler: bios_.TimerInterrupt(*this); return;
    case kBiosKeyboardHandler: bios_.KeyboardInterrupt(*this); return;
    case kBiosDummyHandler: return;
    default: break;
  }
  uint32_t slot = (handler - kProgramEntryBase) / 16;
  if (handler >= kProgramEntryBase && (handler - kProgramEntryBase) % 16 == 0 &&
      slot < static_cast<uint32_t>(entry_count_)) {
    entries_[slot]();
    return;
  }
  char text[96];
  snprintf(text, sizeof text, "a handler call went to %04X:%04X, where no handler is",
           handler >> 16, handler & 0xFFFF);
  Fail(text);
}

pc::FarPtr Board::EntryFor(pc::InterruptBody body) {
  for (int i = 0; i < entry_count_; ++i)
    if (entries_[i] == body) return kProgramEntryBase + 16 * i;
  if (entry_count_ == kMaxInterruptEntries) Fail("too many distinct interrupt entries");
  entries_[entry_count_] = body;
  return kProgramEntryBase + 16 * entry_count_++;
}

void Board::CallAsInterrupt(pc::FarPtr handler) {
  RunHandler(handler, interrupt_flag_);
  if (interrupt_flag_ && pic_.AnyRequest()) Deliver();
}

void Board::EnableInterrupts() {
  interrupt_flag_ = true;
  AfterAccess();
}

// The instructions up to the HLT take time, as a port access does. An
// interrupt due by then is served before the HLT and does not end it, unless
// interrupts come on with an STI just before the HLT: STI takes effect after
// the next instruction, so an interrupt pending then wakes the HLT.
void Board::Halt(bool enable_first) {
  ChargePortAccess();
  if (!enable_first) AfterAccess();
  const uint64_t before = served_;
  if (enable_first) EnableInterrupts();
  Nanos start = clock_.now;
  while (served_ == before) {
    if (!interrupt_flag_) Fail("HLT with interrupts disabled: the CPU would wait forever");
    if (clock_.Due(kTimerEvent) == kNever && clock_.Due(kKeyEvent) == kNever &&
        pic_.Deliverable() < 0)
      Fail("HLT with no interrupt to come: the CPU would wait forever");
    Nanos next = clock_.Next();
    if (next - start > kHaltLimit) Fail("HLT saw no interrupt for 10 seconds");
    if (config_.clock == ClockMode::RealTime) {
      // The idle CPU is where held time is made up. However late the host
      // wakes, the halt ends at the event it waited for.
      const Nanos host_now = clock_.HostToVirtual(Clock::HostNow());
      if (next > host_now) clock_.CatchUp(next - host_now);
      clock_.SleepUntil(next);
      next = RealTimeNow();
    }
    AdvanceTo(next);
    AfterAccess();
  }
}

void Board::WriteLine(const char* text) {
  stdout_text_ += text;
  stdout_text_ += "\r\n";
}

// ---- ports ----------------------------------------------------------------

uint8_t Board::DeviceRead(uint16_t port) {
  switch (port) {
    case pc::PIC_COMMAND:
    case pc::PIC_DATA: return pic_.Read(port);
    case pc::PIT_CHANNEL0:
    case pc::PIT_CHANNEL0 + 1:
    case pc::PIT_CHANNEL0 + 2:
    case pc::PIT_COMMAND: return pit_.Read(port, clock_.now);
    case pc::KEYBOARD_DATA:
    case pc::KEYBOARD_CONTROL:
    case pc::KEYBOARD_STATUS: return kbc_.Read(port);
    default:
      if (port >= pc::VGA_FIRST_PORT && port <= pc::VGA_LAST_PORT)
        return vga_.Read(port, clock_.now);
      return 0xFF;  // nothing answers: the bus floats high
  }
}

void Board::DeviceWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case pc::PIC_COMMAND:
    case pc::PIC_DATA: pic_.Write(port, value); return;
    case pc::PIT_CHANNEL0:
    case pc::PIT_CHANNEL0 + 1:
    case pc::PIT_CHANNEL0 + 2:
    case pc::PIT_COMMAND:
      if (const char* why = pit_.Write(port, value, clock_.now)) Fail(why);
      clock_.SetDue(kTimerEvent, pit_.NextEdge());
      return;
    case pc::KEYBOARD_DATA:
    case pc::KEYBOARD_CONTROL:
    case pc::KEYBOARD_STATUS:
      kbc_.Write(port, value);
      clock_.SetDue(kKeyEvent, kbc_.NextEntry());
      return;
    default:
      if (port >= pc::VGA_FIRST_PORT && port <= pc::VGA_LAST_PORT) vga_.Write(port, value);
      return;
  }
}

uint8_t Board::In8(uint16_t port) {
  // A poll of input status 1 (the timer handler's wait for the retrace,
  // thousands of reads a frame) mostly comes where nothing else is due: it
  // then takes the port's time and reads the status, as the rest would.
  if (port == pc::INPUT_STATUS_1 && QuietPortAccess()) {
    ++accesses_;
    clock_.now += config_.port_cost_ns;
    return vga_.Read(port, clock_.now);
  }
  uint8_t value;
  if (port == pc::INPUT_STATUS_1 && config_.clock == ClockMode::RealTime) {
    value = ReadStatusInRealTime();
  } else {
    ChargePortAccess();
    value = DeviceRead(port);
  }
  AfterAccess();
  return value;
}

void Board::Out8(uint16_t port, uint8_t value) {
  // The sequencer writes of the draw loop mostly come where nothing else is
  // due: they then take the port's time and set the register, as the rest
  // would.
  if ((port == pc::SEQUENCER_INDEX || port == pc::SEQUENCER_DATA) && QuietPortAccess()) {
    clock_.now += config_.port_cost_ns;
    vga_.WriteSequencer(port, value);
    return;
  }
  LogWrite(port, value, false);
  ChargePortAccess();
  DeviceWrite(port, value);
  AfterAccess();
}

// A 16-bit access is one bus cycle to port and port + 1, low byte first.
uint16_t Board::In16(uint16_t port) {
  ChargePortAccess();
  uint8_t low = DeviceRead(port);
  uint8_t high = DeviceRead(static_cast<uint16_t>(port + 1));
  AfterAccess();
  return static_cast<uint16_t>(high << 8 | low);
}

void Board::Out16(uint16_t port, uint16_t value) {
  LogWrite(port, value, true);
  ChargePortAccess();
  DeviceWrite(port, value & 0xFF);
  DeviceWrite(static_cast<uint16_t>(port + 1), value >> 8);
  AfterAccess();
}

}  // namespace vpc
