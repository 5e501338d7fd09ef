// The virtual PC's motherboard: port dispatch to the devices, the passing of
// time with its events, interrupt delivery at interrupt points, the program
// run with its end by longjmp, the contract check, and isolated runs in a
// child process.
#include "pc/virtual/machine.h"

#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pc/virtual/core.h"

namespace vpc {

Core* current = nullptr;

namespace {

constexpr uint16_t kInputStatus1Port = 0x3DA;

// The programs in a run never return; the frames below them hold no objects
// with destructors, so the longjmp that ends the run skips nothing.
void RunGuarded(Core* core, void (*program)()) {
  if (setjmp(core->end_of_run) == 0) {
    program();
    // A body that returns ends as a DOS program returning to its PSP does.
    core->End(0);
  }
}

}  // namespace

Core::Core(const Config& c) : config(c) {
  // Free port accesses would freeze time in every polling loop.
  if (config.port_cost_ns == 0) config.port_cost_ns = 1;
  dos.SetRoot(config.root_dir);
  dos.SetMappedFiles(config.mapped_files);
  dos.SetReadsBeforeError(config.file_reads_before_error);
  for (pc::FarPtr& v : vectors) v = kBiosDummyHandler;
  vectors[kFirstIrqVector + kIrqTimer] = kBiosTimerHandler;
  vectors[kFirstIrqVector + kIrqKeyboard] = kBiosKeyboardHandler;
  clock.AnchorToHost();
  Reschedule();
}

void Core::Reschedule() {
  clock.SetDue(kRetraceEvent, vga.NextRetrace());
  clock.SetDue(kTimerEvent, pit.NextEdge());
  clock.SetDue(kKeyEvent, kbc.NextEntry());
}

// ---- time and events ----------------------------------------------------

void Core::AdvanceTo(Nanos t) {
  for (;;) {
    EventSource source = clock.DueBy(t);
    if (source == kEventSources) break;
    Nanos at = clock.Due(source);
    if (at > clock.now) clock.now = at;
    HandleEvent(source);
  }
  if (t > clock.now) clock.now = t;
}

void Core::HandleEvent(EventSource source) {
  switch (source) {
    case kRetraceEvent:
      vga.StartRetrace();
      clock.SetDue(kRetraceEvent, vga.NextRetrace());
      if (vga.Mode() == 0x13) {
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

void Core::ChargePortAccess() {
  ++accesses;
  PassTo(config.clock == ClockMode::Deterministic ? clock.now + config.port_cost_ns : RealTimeNow());
}

void Core::PassTo(Nanos t) {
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
Nanos Core::RealTimeNow(Nanos limit) {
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
uint8_t Core::ReadStatusInRealTime() {
  constexpr int kRepeatsOfAPoll = 2;
  constexpr Nanos kShortestSleep = 100000;
  ++accesses;
  const bool polling = accesses == status_access + 1;
  if (polling && status_repeats >= kRepeatsOfAPoll) {
    const Nanos until = clock.Next() < status_change ? clock.Next() : status_change;
    if (until >= clock.now + kShortestSleep) clock.SleepUntil(until);
  }
  PassTo(RealTimeNow(polling ? status_change : kNever));
  const uint8_t value = DeviceRead(kInputStatus1Port);
  status_repeats = polling && value == status_value ? status_repeats + 1 : 0;
  status_value = value;
  status_access = accesses;
  status_change = vga.NextStatusChange(clock.now);
  return value;
}

// ---- interrupt points -----------------------------------------------------

void Core::AfterAccess() {
  for (size_t i = 0; i < point_callbacks.size(); ++i) point_callbacks[i](clock.now);
  // A callback may have queued a key that is due now.
  if (clock.Next() <= clock.now) AdvanceTo(clock.now);
  // A run-time error belongs to the program's own code, not to a handler
  // that happens to run when it is raised.
  if (error_pending && depth == 0 && in_run) {
    error_pending = false;
    pc::Exit(error_code);
  }
  if (interrupt_flag && pic.AnyRequest()) Deliver();
}

void Core::Deliver() {
  while (interrupt_flag) {
    int irq = pic.Deliverable();
    if (irq < 0) return;
    pic.Acknowledge(irq);
    ++served;
    RunHandler(vectors[kFirstIrqVector + irq], false);
  }
}

void Core::RunHandler(pc::FarPtr handler, bool if_inside) {
  bool saved = interrupt_flag;
  interrupt_flag = if_inside;
  if (++depth > kMaxInterruptDepth) Fail("interrupt handlers nest without end");
  Invoke(handler);
  --depth;
  interrupt_flag = saved;
}

void Core::Invoke(pc::FarPtr handler) {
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

pc::FarPtr Core::EntryFor(pc::InterruptBody body) {
  for (int i = 0; i < entry_count; ++i)
    if (entries[i] == body) return kProgramEntryBase + 16 * i;
  if (entry_count == kMaxInterruptEntries) Fail("too many distinct interrupt entries");
  entries[entry_count] = body;
  return kProgramEntryBase + 16 * entry_count++;
}

void Core::EnableInterrupts() {
  interrupt_flag = true;
  AfterAccess();
}

void Core::Halt() {
  uint64_t before = served;
  AfterAccess();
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

uint8_t Core::DeviceRead(uint16_t port) {
  switch (port) {
    case 0x20: case 0x21: return pic.Read(port);
    case 0x40: case 0x41: case 0x42: case 0x43: return pit.Read(port, clock.now);
    case 0x60: case 0x61: case 0x64: return kbc.Read(port);
    default:
      if (port >= 0x3C0 && port < 0x3E0) return vga.Read(port, clock.now);
      return 0xFF;  // nothing answers: the bus floats high
  }
}

void Core::DeviceWrite(uint16_t port, uint8_t value) {
  switch (port) {
    case 0x20: case 0x21: pic.Write(port, value); return;
    case 0x40: case 0x41: case 0x42: case 0x43:
      pit.Write(port, value, clock.now);
      clock.SetDue(kTimerEvent, pit.NextEdge());
      return;
    case 0x60: case 0x61: case 0x64:
      kbc.Write(port, value);
      clock.SetDue(kKeyEvent, kbc.NextEntry());
      return;
    default:
      if (port >= 0x3C0 && port < 0x3E0) vga.Write(port, value);
      return;
  }
}

uint8_t Core::In8(uint16_t port) {
  uint8_t value;
  if (port == kInputStatus1Port && config.clock == ClockMode::RealTime) {
    value = ReadStatusInRealTime();
  } else {
    ChargePortAccess();
    value = DeviceRead(port);
  }
  AfterAccess();
  return value;
}

void Core::Out8(uint16_t port, uint8_t value) {
  LogWrite(port, value, false);
  ChargePortAccess();
  DeviceWrite(port, value);
  AfterAccess();
}

// A 16-bit access is one bus cycle to port and port + 1, low byte first.
uint16_t Core::In16(uint16_t port) {
  ChargePortAccess();
  uint8_t low = DeviceRead(port);
  uint8_t high = DeviceRead(static_cast<uint16_t>(port + 1));
  AfterAccess();
  return static_cast<uint16_t>(high << 8 | low);
}

void Core::Out16(uint16_t port, uint16_t value) {
  LogWrite(port, value, true);
  ChargePortAccess();
  DeviceWrite(port, value & 0xFF);
  DeviceWrite(static_cast<uint16_t>(port + 1), value >> 8);
  AfterAccess();
}

// ---- the run ---------------------------------------------------------------

void Core::End(uint8_t code) {
  if (!in_run) {
    fprintf(stderr, "virtual PC: the program ended (exit code %u) outside Machine::Run\n", code);
    abort();
  }
  result.exit_code = code;
  longjmp(end_of_run, 1);
}

// The message is plain text: a std::string argument would be a temporary
// in the caller's frame that the longjmp skips and so never frees.
void Core::Fail(const char* message) {
  fprintf(stderr, "virtual PC: machine failure: %s\n", message);
  if (!in_run) abort();
  result.failure = message;
  result.exit_code = -1;
  longjmp(end_of_run, 1);
}

Contract Core::CheckContract() const {
  Contract c;
  c.vector8_restored = vectors[kFirstIrqVector + kIrqTimer] == kBiosTimerHandler;
  c.vector9_restored = vectors[kFirstIrqVector + kIrqKeyboard] == kBiosKeyboardHandler;
  c.pit_restored = pit.AtBiosRate();
  c.text_mode = vga.Mode() == 3;
  c.eoi_balanced = pic.Balanced();
  c.interrupts_enabled = interrupt_flag;
  return c;
}

RunResult Core::RunHere(void (*program)()) {
  if (in_run) Fail("Machine::Run called from inside a run");
  result = RunResult();
  stdout_text.clear();
  frames = 0;
  frame_hashes.clear();
  mode_changed = false;
  error_pending = false;
  pic.ResetTally();
  if (config.clock == ClockMode::RealTime) clock.AnchorToHost();
  in_run = true;
  RunGuarded(this, program);
  in_run = false;
  depth = 0;
  dos.CloseAll();
  RunResult r = result;
  r.stdout_text = stdout_text;
  r.frames = frames;
  r.frame_hashes = frame_hashes;
  r.bios_ticks = bios.Ticks();
  r.bios_keys_buffered = bios.KeysBuffered();
  r.virtual_ns = clock.now;
  r.contract = CheckContract();
  r.video_mode_changed = mode_changed;
  return r;
}

// ---- isolated runs ----------------------------------------------------------

namespace {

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
  const bool flags[] = {c.vector8_restored, c.vector9_restored, c.pit_restored,
                        c.text_mode,        c.eoi_balanced,     c.interrupts_enabled,
                        r.video_mode_changed};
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
  if (!rd.ok || hashes > in.size() / sizeof(uint64_t)) return false;
  r->frame_hashes.resize(hashes);
  rd.Get(r->frame_hashes.data(), hashes * sizeof(uint64_t));
  r->bios_ticks = rd.Get<uint32_t>();
  r->bios_keys_buffered = rd.Get<uint32_t>();
  r->virtual_ns = rd.Get<uint64_t>();
  Contract& c = r->contract;
  bool* flags[] = {&c.vector8_restored, &c.vector9_restored, &c.pit_restored,
                   &c.text_mode,        &c.eoi_balanced,     &c.interrupts_enabled,
                   &r->video_mode_changed};
  for (bool* f : flags) *f = rd.Get<uint8_t>() != 0;
  r->failure = rd.GetString();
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
    std::string data = Serialize(core_->RunHere(program));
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
    _exit(0);
  }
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
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (WIFSIGNALED(status))
    return FailedChild(std::string("the isolated run died of signal ") + strsignal(WTERMSIG(status)));
  RunResult r;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || !Deserialize(data, &r))
    return FailedChild("the isolated run sent back no result");
  return r;
}

// ---- the host-facing machine -----------------------------------------------

Machine::Machine(const Config& config) {
  if (current) {
    fprintf(stderr, "virtual PC: only one Machine may exist at a time\n");
    abort();
  }
  core_.reset(new Core(config));
  current = core_.get();
}

Machine::~Machine() { current = nullptr; }

void Machine::QueueKey(uint64_t at_ns, uint8_t byte) {
  core_->kbc.Queue(at_ns, byte);
  core_->clock.SetDue(kKeyEvent, core_->kbc.NextEntry());
}

void Machine::OnFrame(FrameCallback callback) { core_->frame_callbacks.push_back(std::move(callback)); }

void Machine::OnInterruptPoint(std::function<void(uint64_t now_ns)> callback) {
  core_->point_callbacks.push_back(std::move(callback));
}

void Machine::PressEsc() {
  QueueKey(Now(), 0x01);
  QueueKey(Now(), 0x81);
}

void Machine::RaiseRunError(uint8_t code) {
  core_->error_pending = true;
  core_->error_code = code;
}

uint64_t Machine::Now() const { return core_->clock.now; }

RunResult Machine::Run(void (*program)()) {
  return core_->config.isolate ? RunIsolated(program) : core_->RunHere(program);
}

uint8_t Machine::VideoByte(int plane, uint16_t offset) const { return core_->vga.PlaneByte(plane, offset); }
void Machine::ScanOut(uint8_t* rgb) const { core_->vga.ScanOut(core_->vga.DisplayedStart(), rgb); }
void Machine::ScanOutAt(uint16_t start, uint8_t* rgb) const { core_->vga.ScanOut(start, rgb); }
const std::vector<Machine::PortWrite>& Machine::PortWrites() const { return core_->port_writes; }
void Machine::ClearPortWrites() { core_->port_writes.clear(); }
uint16_t Machine::DisplayStart() const { return core_->vga.DisplayedStart(); }
uint8_t Machine::VideoMode() const { return core_->vga.Mode(); }
uint32_t Machine::BiosTicks() const { return core_->bios.Ticks(); }
uint32_t Machine::BiosKeysBuffered() const { return core_->bios.KeysBuffered(); }
bool Machine::InterruptsEnabled() const { return core_->interrupt_flag; }
Contract Machine::CheckContract() const { return core_->CheckContract(); }

}  // namespace vpc

// Here rather than beside the other platform calls: the termination chain
// that calls it is linked in with this file (a raised run-time error runs it).
void pc::EndProcess(uint8_t code) {
  if (!vpc::current) {
    fprintf(stderr, "virtual PC: the program ended while no vpc::Machine exists\n");
    abort();
  }
  vpc::current->End(code);
}
