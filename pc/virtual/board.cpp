// The virtual PC's board: port dispatch to the devices, the passing of time
// with its events, and interrupt delivery at interrupt points.
#include "pc/virtual/board.h"

#include <stdio.h>

#include "pc/ports.h"

namespace vpc {

thread_local Board* current = nullptr;

Board::Board(const Config& c) : config(c) {
  // Free port accesses would freeze time in every polling loop.
  if (config.port_cost_ns == 0) config.port_cost_ns = 1;
  dos.SetRoot(config.root_dir);
  dos.SetMappedFiles(config.mapped_files);
  dos.SetMemoryFiles(config.memory_files);
  dos.SetReadsBeforeError(config.file_reads_before_error);
  for (pc::FarPtr& v : vectors) v = kBiosDummyHandler;
  vectors[kFirstIrqVector + kIrqTimer] = kBiosTimerHandler;
  vectors[kFirstIrqVector + kIrqKeyboard] = kBiosKeyboardHandler;
  clock.AnchorToHost();
  Reschedule();
}

void Board::Reschedule() {
  clock.SetDue(kRetraceEvent, vga.NextRetrace());
  clock.SetDue(kTimerEvent, pit.NextEdge());
  clock.SetDue(kKeyEvent, kbc.NextEntry());
}

// ---- time and events ----------------------------------------------------

void Board::AdvanceTo(Nanos t) {
  for (;;) {
    EventSource source = clock.DueBy(t);
    if (source == kEventSources) break;
    Nanos at = clock.Due(source);
    if (at > clock.now) clock.now = at;
    HandleEvent(source);
  }
  if (t > clock.now) clock.now = t;
}

void Board::HandleEvent(EventSource source) {
  switch (source) {
    case kRetraceEvent:
      vga.StartRetrace();
      clock.SetDue(kRetraceEvent, vga.NextRetrace());
      if (vga.Mode() == 0x13) {
        if (const char* why = vga.UnmodelledScanOut()) Fail(why);
        const Nanos host_before = Clock::HostNow();
        ++frames;
        if (config.hash_frames || !frame_callbacks.empty()) {
          vga.ScanOut(vga.DisplayedStart(), frame);
          if (config.hash_frames) frame_hashes.push_back(Fnv1a64(frame, kFrameBytes));
          for (size_t i = 0; i < frame_callbacks.size(); ++i) frame_callbacks[i](frames, frame);
        }
        // In real time the host's work on the frame is no time for the PC:
        // charged, it would delay the timer IRQ the program locks to the
        // retrace by a fraction of a millisecond, and the lock would break.
        if (config.clock == ClockMode::RealTime) clock.Hold(Clock::HostNow() - host_before);
      }
      break;
    case kTimerEvent:
      pit.PassEdge();
      pic.Raise(kIrqTimer);
      clock.SetDue(kTimerEvent, pit.NextEdge());
      break;
    case kKeyEvent:
      kbc.Enter();
      pic.Raise(kIrqKeyboard);
      clock.SetDue(kKeyEvent, kbc.NextEntry());
      break;
    case kEventSources: break;
  }
}

void Board::ChargePortAccess() {
  ++accesses;
  PassTo(config.clock == ClockMode::Deterministic ? clock.now + config.port_cost_ns
                                                  : RealTimeNow());
}

void Board::PassTo(Nanos t) {
  if (clock.Next() <= t)
    AdvanceTo(t);
  else if (t > clock.now)
    clock.now = t;
}

// Virtual time follows the host's clock, but it stops at the first event
// that fell due while the host was away (asleep too long, preempted, busy
// with a frame): the event happens at its own time, at the next interrupt
// point, and the host time past it is held and made up in later halts. So
// a late host never makes the program miss what it waits for: the timer IRQ
// that comes just before the retrace, or the retrace the handler polls for.
Nanos Board::RealTimeNow(Nanos limit) {
  const Nanos t = clock.HostToVirtual(Clock::HostNow());
  if (clock.Next() < limit) limit = clock.Next();
  if (limit < clock.now) limit = clock.now;
  if (t <= limit) return t;
  clock.Hold(t - limit);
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
  ++accesses;
  const bool polling = accesses == status_access + 1;
  if (polling && status_repeats >= kRepeatsOfAPoll) {
    const Nanos until = clock.Next() < status_change ? clock.Next() : status_change;
    if (until >= clock.now + kShortestSleep) clock.SleepUntil(until);
  }
  PassTo(RealTimeNow(polling ? status_change : kNever));
  const uint8_t value = DeviceRead(pc::INPUT_STATUS_1);
  status_repeats = polling && value == status_value ? status_repeats + 1 : 0;
  status_value = value;
  status_access = accesses;
  status_change = vga.NextStatusChange(clock.now);
  return value;
}

// ---- interrupt points -----------------------------------------------------

void Board::AfterAccess() {
  for (size_t i = 0; i < point_callbacks.size(); ++i) point_callbacks[i](clock.now);
  // A callback may have queued a key that is due now.
  if (clock.Next() <= clock.now) AdvanceTo(clock.now);
  // A run-time error belongs to the program's own code, not to a handler
  // that happens to run when it is raised.
  if (error_pending && depth == 0 && in_run) {
    error_pending = false;
    if (!config.run_error)
      Fail("a run-time error was raised with no Config.run_error to end the program");
    config.run_error(error_code);
  }
  if (interrupt_flag && pic.AnyRequest()) Deliver();
}

void Board::Deliver() {
  while (interrupt_flag) {
    int irq = pic.Deliverable();
    if (irq < 0) return;
    pic.Acknowledge(irq);
    ++served;
    RunHandler(vectors[kFirstIrqVector + irq], false);
  }
}

void Board::RunHandler(pc::FarPtr handler, bool if_inside) {
  bool saved = interrupt_flag;
  interrupt_flag = if_inside;
  if (++depth > kMaxInterruptDepth) Fail("interrupt handlers nest without end");
  Invoke(handler);
  --depth;
  interrupt_flag = saved;
}

void Board::Invoke(pc::FarPtr handler) {
  switch (handler) {
    case kBiosTimerHandler: bios.TimerInterrupt(*this); return;
    case kBiosKeyboardHandler: bios.KeyboardInterrupt(*this); return;
    case kBiosDummyHandler: return;
    default: break;
  }
  uint32_t slot = (handler - kProgramEntryBase) / 16;
  if (handler >= kProgramEntryBase && (handler - kProgramEntryBase) % 16 == 0 &&
      slot < static_cast<uint32_t>(entry_count)) {
    entries[slot]();
    return;
  }
  char text[96];
  snprintf(text, sizeof text, "a handler call went to %04X:%04X, where no handler is",
           handler >> 16, handler & 0xFFFF);
  Fail(text);
}

pc::FarPtr Board::EntryFor(pc::InterruptBody body) {
  for (int i = 0; i < entry_count; ++i)
    if (entries[i] == body) return kProgramEntryBase + 16 * i;
  if (entry_count == kMaxInterruptEntries) Fail("too many distinct interrupt entries");
  entries[entry_count] = body;
  return kProgramEntryBase + 16 * entry_count++;
}

void Board::EnableInterrupts() {
  interrupt_flag = true;
  AfterAccess();
}

// The instructions up to the HLT take time, as a port access does. An
// interrupt due by then is served before the HLT and does not end it, unless
// interrupts come on with an STI just before the HLT: STI takes effect after
// the next instruction, so an interrupt pending then wakes the HLT.
void Board::Halt(bool enable_first) {
  ChargePortAccess();
  if (!enable_first) AfterAccess();
  const uint64_t before = served;
  if (enable_first) EnableInterrupts();
  Nanos start = clock.now;
  while (served == before) {
    if (!interrupt_flag) Fail("HLT with interrupts disabled: the CPU would wait forever");
    if (clock.Due(kTimerEvent) == kNever && clock.Due(kKeyEvent) == kNever && pic.Deliverable() < 0)
      Fail("HLT with no interrupt to come: the CPU would wait forever");
    Nanos next = clock.Next();
    if (next - start > kHaltLimit) Fail("HLT saw no interrupt for 10 seconds");
    if (config.clock == ClockMode::RealTime) {
      // The idle CPU is where held time is made up. However late the host
      // wakes, the halt ends at the event it waited for.
      const Nanos host_now = clock.HostToVirtual(Clock::HostNow());
      if (next > host_now) clock.CatchUp(next - host_now);
      clock.SleepUntil(next);
      next = RealTimeNow();
    }
    AdvanceTo(next);
    AfterAccess();
  }
}

// ---- ports ----------------------------------------------------------------

uint8_t Board::DeviceRead(uint16_t port) {
  switch (port) {
    case pc::PIC_COMMAND:
    case pc::PIC_DATA: return pic.Read(port);
    case pc::PIT_CHANNEL0:
    case pc::PIT_CHANNEL0 + 1:
    case pc::PIT_CHANNEL0 + 2:
    case pc::PIT_COMMAND: return pit.Read(port, clock.now);
    case pc::KEYBOARD_DATA:
    case pc::KEYBOARD_CONTROL:
    case pc::KEYBOARD_STATUS: return kbc.Read(port);
    default:
      if (port >= pc::VGA_FIRST_PORT && port <= pc::VGA_LAST_PORT) return vga.Read(port, clock.now);
      return 0xFF;  // nothing answers: the bus floats high
  }
}

void Board::DeviceWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case pc::PIC_COMMAND:
    case pc::PIC_DATA: pic.Write(port, value); return;
    case pc::PIT_CHANNEL0:
    case pc::PIT_CHANNEL0 + 1:
    case pc::PIT_CHANNEL0 + 2:
    case pc::PIT_COMMAND:
      if (const char* why = pit.Write(port, value, clock.now)) Fail(why);
      clock.SetDue(kTimerEvent, pit.NextEdge());
      return;
    case pc::KEYBOARD_DATA:
    case pc::KEYBOARD_CONTROL:
    case pc::KEYBOARD_STATUS:
      kbc.Write(port, value);
      clock.SetDue(kKeyEvent, kbc.NextEntry());
      return;
    default:
      if (port >= pc::VGA_FIRST_PORT && port <= pc::VGA_LAST_PORT) vga.Write(port, value);
      return;
  }
}

uint8_t Board::In8(uint16_t port) {
  uint8_t value;
  if (port == pc::INPUT_STATUS_1 && config.clock == ClockMode::RealTime) {
    value = ReadStatusInRealTime();
  } else {
    ChargePortAccess();
    value = DeviceRead(port);
  }
  AfterAccess();
  return value;
}

void Board::Out8(uint16_t port, uint8_t value) {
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
