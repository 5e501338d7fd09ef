// Commands and child processes for the tests. A child is started by fork and
// exec, not through the shell, so signals sent to it reach the program.
#include "tests/support/command.h"

#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <sstream>
#include <thread>

#include "tests/support/folder.h"

namespace support {

std::vector<std::string> CommandRun::OutLines() const {
  std::vector<std::string> lines;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

CommandRun RunIn(const std::string& folder, const std::string& command) {
  // Lives until the return, so both files are read back before its destructor deletes them.
  TempFolder capture;
  const std::string line = "cd '" + folder + "' && " + command + " >'" + capture.Path("out") +
                           "' 2>'" + capture.Path("err") + "'";
  const int status = std::system(line.c_str());
  CommandRun run;
  // A shell that exits with 3 gives 3; one killed by a signal, or never started (status -1), gives
  // -1.
  run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.out = capture.Read("out");
  run.err = capture.Read("err");
  return run;
}

bool WaitUntil(const std::function<bool()>& done, double seconds) {
  // The steady clock keeps the limit true when the system's time is changed.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    // Tested before the deadline, so done() runs at least once even when seconds is 0.
    if (done()) return true;
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool OnPath(const std::string& tool) {
  return std::system(("command -v '" + tool + "' >/dev/null 2>&1").c_str()) == 0;
}

std::string Output(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (!p) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

Child::~Child() {
  // Ended() sets pid_ to -1 once it has reaped the child, so this never signals a number the
  // system may have given to another process.
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

void Child::Start(const std::vector<std::string>& argv, const std::string& folder,
                  const std::string& stderr_path, const std::vector<std::string>& env) {
  stderr_path_ = stderr_path;
  exit_code_ = -1;
  pid_ = fork();
  // The parent leaves here, also when fork fails: pid_ is then -1, and Ended() reports true with
  // exit_code_ still -1.
  if (pid_ != 0) return;
  // putenv keeps the pointer instead of copying; the strings in env last because this process
  // never returns from Start.
  for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
  // Done before freopen and execv, so a relative stderr_path or argv[0] is resolved from folder.
  if (chdir(folder.c_str()) != 0) _exit(127);
  if (!freopen(stderr_path.c_str(), "w", stderr)) _exit(127);
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  execv(args[0], args.data());
  // Reached only when execv fails. _exit skips the exit handlers and stdio buffers inherited from
  // the test process.
  _exit(127);
}

bool Child::Ended() {
  int status = 0;
  if (pid_ > 0 && waitpid(pid_, &status, WNOHANG) == pid_) {
    pid_ = -1;
    // A child ended by SIGTERM (15) gives 143.
    exit_code_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }
  return pid_ <= 0;
}

int Child::Wait(double seconds) {
  // The result can be dropped: after a timeout exit_code_ is still the -1 set by Start.
  WaitUntil([this] { return Ended(); }, seconds);
  return exit_code_;
}

std::string Child::Stderr() const { return ReadFile(stderr_path_); }

}  // namespace support
