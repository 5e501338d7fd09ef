// One loader run decides; a converted model goes to the machine as bytes.
#include "frontends/run/model.h"

#include "driver/program.h"

namespace run {

// Judge's verdict picks the branch in Serve, and Offer then enters the result in the machine's
// configuration; a caller that already holds a verdict uses the first Serve and spares a second
// loader run.
Verdict Judge(const std::string& path, bool as_is) {
  if (as_is) return Verdict{true, ""};
  const convert::AsIs judged = convert::JudgeAsIs(path);
  return Verdict{judged.Served(), judged.badly};
}

convert::Served Serve(const std::string& path, Verdict verdict, const convert::Progress& progress) {
  return verdict.as_is ? convert::ServeAsIs(path)
                       : convert::ServeConverted(path, convert::Options(), progress, verdict.badly);
}

convert::Served Serve(const std::string& path, bool as_is, const convert::Progress& progress) {
  return Serve(path, Judge(path, as_is), progress);
}

void Offer(const convert::Served& model, vpc::Config* config) {
  if (!model.ok) return;
  // The name leaves both maps first, so that a model offered earlier in the other form does not
  // stay beside this one.
  config->mapped_files.erase(MODEL_FILE_NAME);
  config->memory_files.erase(MODEL_FILE_NAME);
  if (model.converted)
    config->memory_files[MODEL_FILE_NAME] = model.bytes;
  else
    config->mapped_files[MODEL_FILE_NAME] = model.path;
}

}  // namespace run
