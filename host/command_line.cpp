// The shared parse of a host program's command line through CLI11.
#include "host/command_line.h"

#include <stdio.h>

namespace host {

int ParseCommandLine(CLI::App& app, int argc, char** argv, int failure_code) {
  try {
    app.parse(argc, argv);
  } catch (const CLI::CallForHelp&) {
    printf("%s", app.help().c_str());
    return 0;
  } catch (const CLI::ParseError& e) {
    fprintf(stderr, "%s: %s (see --help)\n", app.get_name().c_str(), e.what());
    return failure_code;
  }
  return -1;
}

}  // namespace host
