// Running the project's programs from tests as their users do: a shell
// command in a folder with its output collected, or a child process that
// is waited for with a deadline and killed if the test leaves it running.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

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
  // The exit code, 128 + the signal when one ended it, or -1 when it did
  // not end within seconds (it is then still running).
  int Wait(double seconds);
  std::string Stderr() const;

 private:
  pid_t pid_ = -1;
  std::string stderr_path_;
};

}  // namespace support
