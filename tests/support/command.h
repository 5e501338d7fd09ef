// Running the project's programs from tests as their users do: a shell
// command in a folder with its output collected, or a child process that
// is waited for and killed if the test leaves it running.
#pragma once
#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace support {

// How long a test waits for an event it needs (a window, a picture, an
// exit) before it calls it missing: far beyond what a loaded host takes.
// Waits end as soon as the event comes, so a healthy run never takes it.
constexpr double kPatience = 60;

// Polls done() until it holds or `seconds` have passed; whether it held.
bool WaitUntil(const std::function<bool()>& done, double seconds = kPatience);

// Whether the tool is on the PATH.
bool OnPath(const std::string& tool);

struct CommandRun {
  int exit_code = -1;  // -1 when the shell did not exit normally
  std::string out;
  std::string err;
  std::vector<std::string> OutLines() const;
};

// Runs command through the shell in folder; its standard output and error
// are collected outside the folder, so the folder holds only what the
// command wrote itself.
CommandRun RunIn(const std::string& folder, const std::string& command);

// The command's standard output (its standard error is left alone).
std::string Output(const std::string& command);

// A program started in a folder, its standard error into a file.
class Child {
 public:
  Child() = default;
  ~Child();
  Child(const Child&) = delete;
  Child& operator=(const Child&) = delete;

  // argv[0] is the program's path. env holds NAME=value settings for it.
  void Start(const std::vector<std::string>& argv, const std::string& folder,
             const std::string& stderr_path, const std::vector<std::string>& env = {});
  pid_t pid() const { return pid_; }
  // Whether it has ended; exit_code() then says how.
  bool Ended();
  // The exit code, 128 + the signal when one ended it, or -1 while it has
  // not ended.
  int exit_code() const { return exit_code_; }
  // Waits for the end: the exit code, or -1 when it did not end within
  // `seconds` (it is then still running).
  int Wait(double seconds = kPatience);
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  int exit_code_ = -1;
  std::string stderr_path_;
};

}  // namespace support
