// The check of every whole run that ends: no machine failure, and what the
// program took given back (vectors 8 and 9, the timer, the text mode, the
// interrupt controller and flag) with no key left in the BIOS buffer.
#pragma once
#include <gtest/gtest.h>

#include <utility>

#include "pc/virtual/machine.h"

namespace support {

inline void ExpectMachineGivenBack(const vpc::RunResult& r) {
  EXPECT_EQ(r.failure, "");
  const vpc::Contract& c = r.contract;
  const std::pair<const char*, bool> given_back[] = {
      {"vector 8", c.vector8_restored},     {"vector 9", c.vector9_restored},
      {"the timer's rate", c.pit_restored}, {"the text mode", c.text_mode},
      {"the EOIs", c.eoi_balanced},         {"the interrupt flag", c.interrupts_enabled},
  };
  for (const auto& [what, ok] : given_back) EXPECT_TRUE(ok) << what << " not given back";
  EXPECT_EQ(r.bios_keys_buffered, 0u);
}

}  // namespace support
