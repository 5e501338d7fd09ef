// Command lines of the host programs: --help prints the usage on stdout in
// the plain notation of a Debian tool's help (and so of the man pages made
// from it), --version prints the project's version, and a bad option is one
// line on stderr that names the program.
#pragma once
#include <CLI/CLI.hpp>

namespace host {

// Parses argv into app, adding --help and --version. Returns -1 when the
// program goes on; otherwise the code to exit with: 0 after --help or
// --version, failure_code after a bad option.
int ParseCommandLine(CLI::App& app, int argc, char** argv, int failure_code);

}  // namespace host
