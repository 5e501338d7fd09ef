// What the program gave back to the machine when it ended, field by field:
// the one list from which the recorder's report and the page's end screen
// are both made.
#pragma once
#include <string>

#include "pc/virtual/machine.h"

namespace run {

struct ContractField {
  const char* name;  // the field's key, in the report and the page
  bool vpc::Contract::*member;
  const char* words;  // what it says when true, for people
};

constexpr ContractField kContractFields[] = {
    {"vector8_restored", &vpc::Contract::vector8_restored, "The timer interrupt is its own again"},
    {"vector9_restored", &vpc::Contract::vector9_restored,
     "The keyboard interrupt is its own again"},
    {"pit_restored", &vpc::Contract::pit_restored, "The timer runs at its usual rate"},
    {"text_mode", &vpc::Contract::text_mode, "The screen is back in text mode"},
    {"eoi_balanced", &vpc::Contract::eoi_balanced, "Every interrupt was acknowledged"},
    {"interrupts_enabled", &vpc::Contract::interrupts_enabled, "Interrupts are enabled"},
};

// The contract as a JSON object, {"vector8_restored": true, ...}, in the
// list's order.
std::string ContractJson(const vpc::Contract& contract);
// The list with the contract's values as a JSON array of
// {"name": ..., "words": ..., "given_back": true}, for a page to show.
std::string GivenBackJson(const vpc::Contract& contract);

}  // namespace run
