// The JSON is written by hand: the names and words are plain ASCII without
// quotes, and the page's build has no JSON library.
#include "frontends/run/contract.h"

namespace run {

static_assert(sizeof(kContractFields) / sizeof(kContractFields[0]) * sizeof(bool) ==
                  sizeof(vpc::Contract),
              "every field of the contract is on the list");

std::string ContractJson(const vpc::Contract& contract) {
  std::string json = "{";
  for (const ContractField& f : kContractFields) {
    if (json.size() > 1) json += ", ";
    json += std::string("\"") + f.name + "\": " + (contract.*f.member ? "true" : "false");
  }
  return json + "}";
}

std::string GivenBackJson(const vpc::Contract& contract) {
  std::string json = "[";
  for (const ContractField& f : kContractFields) {
    if (json.size() > 1) json += ", ";
    json += std::string("{\"name\": \"") + f.name + "\", \"words\": \"" + f.words +
            "\", \"given_back\": " + (contract.*f.member ? "true" : "false") + "}";
  }
  return json + "]";
}

}  // namespace run
