// The DOS file services of the virtual PC over a host folder (and host files
// mapped to DOS names): read-only open with DOS's case-blind names, read,
// seek and close by handle, and the program's standard output collected as
// text.
#pragma once
#include <stdint.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "pc/platform.h"

namespace vpc {

constexpr int kFirstFileHandle = 5;  // 0 to 4 are the standard devices
constexpr int kMaxOpenFiles = 15;

class Dos {
 public:
  Dos();
  ~Dos();

  void SetRoot(const std::string& root) { root_ = root; }
  // DOS names served from host paths of their own rather than the root.
  void SetMappedFiles(const std::map<std::string, std::string>& files) { mapped_ = files; }
  // DOS names served from bytes in memory.
  void SetMemoryFiles(
      const std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>>& files) {
    memory_ = files;
  }
  // Reads of an opened file that succeed before the rest fail (-1: all do).
  void SetReadsBeforeError(int64_t reads) { reads_before_error_ = reads; }
  bool Open(const char* name, pc::FileHandle* handle);
  int32_t Read(pc::FileHandle handle, void* buffer, uint16_t count);
  bool Seek(pc::FileHandle handle, uint32_t position);
  void Close(pc::FileHandle handle);
  // DOS closes what a process left open when it ends.
  void CloseAll();

 private:
  int HostFd(pc::FileHandle handle) const;
  const std::vector<uint8_t>* HeldBytes(pc::FileHandle handle) const;
  std::string Resolve(const char* name) const;

  std::string root_;
  std::map<std::string, std::string> mapped_;
  std::map<std::string, std::shared_ptr<const std::vector<uint8_t>>> memory_;
  // An open handle is a host file (fds_) or bytes in memory read from
  // positions_.
  int fds_[kMaxOpenFiles];
  std::shared_ptr<const std::vector<uint8_t>> bytes_[kMaxOpenFiles];
  uint32_t positions_[kMaxOpenFiles] = {};
  int64_t reads_before_error_ = -1;
  int64_t reads_[kMaxOpenFiles] = {};  // since the file was opened
};

}  // namespace vpc
