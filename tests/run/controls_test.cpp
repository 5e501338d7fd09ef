// The run layer's patience with a program that does not end: counted from
// the start or from the request for Esc, in the machine's time; a run-time
// error first where asked, so that the program ends through its own chain,
// else the front end's give-up at once.
#include <gtest/gtest.h>

#include "frontends/run/controls.h"
#include "pc/platform.h"
#include "pc/ports.h"

namespace {

void KeyHandler() {
  pc::InByte(pc::KEYBOARD_DATA);
  const uint8_t control = pc::InByte(pc::KEYBOARD_CONTROL);
  pc::OutByte(pc::KEYBOARD_CONTROL, control | pc::KEYBOARD_ACKNOWLEDGE);
  pc::OutByte(pc::KEYBOARD_CONTROL, control & ~pc::KEYBOARD_ACKNOWLEDGE);
  pc::OutByte(pc::PIC_COMMAND, pc::PIC_EOI);
}

// Takes the keyboard and then never ends, Esc or not.
void NeverEnds() {
  pc::SetVector(pc::KEYBOARD_VECTOR, pc::InterruptEntry(KeyHandler));
  for (;;) pc::InByte(0x80);
}

const uint64_t kSecond = 1000000000;

TEST(Controls, APatienceThatRunsOutStopsTheProgram) {
  const struct {
    const char* what;
    run::Patience patience;
    bool leave;
    int exit_code;        // 255: the patience's run-time error, 77: the give-up's
    uint64_t ends_by_ns;  // in the machine's time
  } cases[] = {
      {"a deadline, a run-time error first", {0, 2 * kSecond, true}, false, 255, 3 * kSecond},
      {"after Esc, a run-time error first", {kSecond, 0, true}, true, 255, 2 * kSecond},
      {"after Esc, the give-up at once", {kSecond, 0, false}, true, 77, 2 * kSecond},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    vpc::Config config;
    config.run_error = pc::Exit;
    vpc::Machine machine(config);
    int gave_up = 0;
    // A front end's give-up ends the process; here it ends the run.
    run::Controls controls(c.patience, [&] {
      ++gave_up;
      machine.RaiseRunError(77);
    });
    controls.Attach(&machine);
    if (c.leave) controls.Leave();
    const vpc::RunResult result = machine.Run(NeverEnds);
    EXPECT_EQ(result.exit_code, c.exit_code) << result.failure;
    EXPECT_EQ(gave_up, c.exit_code == 77 ? 1 : 0);
    EXPECT_EQ(controls.Expired(), c.exit_code == 255);
    EXPECT_EQ(controls.EscPressed(), c.leave);
    const uint64_t patience = c.patience.deadline_ns + c.patience.after_esc_ns;
    EXPECT_GE(result.virtual_ns, patience);
    EXPECT_LT(result.virtual_ns, c.ends_by_ns);
  }
}

}  // namespace
