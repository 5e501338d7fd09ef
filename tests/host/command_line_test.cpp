// The shared command-line parse: the help layout the man pages are made
// from, --version, and what a bad option returns.
#include "host/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The outcome of one parse: code is 0 once help or the version is printed, 7, the value Parse
// passes in, for a bad option, and -1 when the arguments are good. out and err hold what was
// printed meanwhile.
struct Parsed {
  int code;
  std::string out;
  std::string err;
};

// An app with one option of each kind the tools use, parsed from args.
Parsed Parse(std::vector<std::string> args) {
  CLI::App app("Does a thing to INPUT.", "tool");
  // capture_default_str copies these initial values into the help, so they must be set before the
  // options are added; model, which does not call it, shows no default.
  std::string input, output = "OUT.3DS", pace = "real", model;
  unsigned faces = 1201;
  double timeout = 10;
  bool force = false;
  app.add_option("INPUT", input, "file to read")->required();
  app.add_option("OUTPUT", output, "file to write")->capture_default_str();
  app.add_flag("-f,--force", force, "replace OUTPUT");
  app.add_option("--max-faces", faces,
                 "keep at most this many faces, a long description "
                 "that runs past the end of its column")
      ->check(CLI::Range(1u, 1201u))
      ->capture_default_str();
  app.add_option("--pace", pace, "how to pace")
      ->type_name("real|host")
      ->check(CLI::IsMember({"real", "host"}))
      ->capture_default_str();
  app.add_option("--model", model, "model to show")->type_name("FILE")->check(CLI::ExistingFile);
  app.add_option("--timeout", timeout, "seconds")
      ->type_name("SECONDS")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  std::vector<char*> argv = {const_cast<char*>("tool")};
  // By reference, since argv keeps pointers into args; a copy would die at the end of each turn.
  for (std::string& arg : args) argv.push_back(arg.data());
  testing::internal::CaptureStdout();
  testing::internal::CaptureStderr();
  const int code = host::ParseCommandLine(app, static_cast<int>(argv.size()), argv.data(), 7);
  return {code, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
}

// The notes in brackets come from the checks and the captured defaults, and wrap with the
// description. INPUT is required yet absent here, and help still returns 0.
TEST(CommandLine, HelpIsInPlainNotation) {
  const Parsed help = Parse({"--help"});
  EXPECT_EQ(help.code, 0);
  EXPECT_EQ(help.out,
            "Does a thing to INPUT.\n"
            "Usage: tool [OPTIONS] INPUT [OUTPUT]\n"
            "\n"
            "Arguments:\n"
            "  INPUT                       file to read\n"
            "  OUTPUT                      file to write (default OUT.3DS)\n"
            "\n"
            "Options:\n"
            "  -f, --force                 replace OUTPUT\n"
            "      --max-faces N           keep at most this many faces, a long description\n"
            "                              that runs past the end of its column (from 1 to\n"
            "                              1201, default 1201)\n"
            "      --pace real|host        how to pace (default real)\n"
            "      --model FILE            model to show\n"
            "      --timeout SECONDS       seconds (more than 0, default 10)\n"
            "  -h, --help                  display this help and exit\n"
            "      --version               output version information and exit\n"
            "\n");
}

TEST(CommandLine, VersionAndBadOptions) {
  const Parsed version = Parse({"--version"});
  EXPECT_EQ(version.code, 0);
  // "tool 1.2.3\n"
  EXPECT_EQ(version.out.rfind("tool ", 0), 0u) << version.out;
  // Skips the 5 characters of "tool "; the first character after them that is no digit or dot must
  // be the last, the newline. The number itself is left open.
  EXPECT_EQ(version.out.find_first_not_of("0123456789.", 5), version.out.size() - 1) << version.out;
  EXPECT_EQ(std::count(version.out.begin(), version.out.end(), '.'), 2) << version.out;

  // Each entry fails in a different way: unknown name, range, set, existing file. in.obj is given
  // so that a missing INPUT is not the cause.
  for (const char* bad : {"--bogus", "--max-faces=0", "--pace=fast", "--model=/no/such/file"}) {
    SCOPED_TRACE(bad);
    const Parsed parsed = Parse({"in.obj", bad});
    EXPECT_EQ(parsed.code, 7);
    EXPECT_EQ(parsed.out, "");
    EXPECT_EQ(parsed.err.rfind("tool: ", 0), 0u) << parsed.err;
    // The first newline is the last character, so the message is one line. Empty text would pass
    // too, npos equalling 0 - 1, but the prefix check above rejects it.
    EXPECT_EQ(parsed.err.find('\n'), parsed.err.size() - 1) << parsed.err;
  }
  EXPECT_EQ(Parse({"in.obj", "out.3ds", "-f"}).code, -1);
}

}  // namespace
