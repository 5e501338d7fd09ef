// What /proc says of other processes, for tests of child processes that
// must not hold their parent's descriptors or outlive it.
#pragma once
#include <sys/types.h>

#include <string>
#include <vector>

namespace support {

// The processes whose parent is pid, now.
std::vector<pid_t> ChildrenOf(pid_t pid);
// What each descriptor of pid beyond the standard streams names (such as
// "pipe:[1234]"), by descriptor number.
std::vector<std::string> DescriptorsBeyondStdio(pid_t pid);
// What the descriptor fd of this process names, in the same form.
std::string DescriptorName(int fd);
// pid has ended: no such process, or one that has died and waits to be
// reaped.
bool Ended(pid_t pid);

}  // namespace support
