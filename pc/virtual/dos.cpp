// DOS file services on host files. A name held in memory opens its bytes; a
// mapped name opens its own host file;
// other names are taken relative to the machine's root folder, and when the
// exact name is missing, a name that differs only in case is used, since
// DOS names have no case.
#include "pc/virtual/dos.h"

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace vpc {

Dos::Dos() {
  for (int& fd : fds_) fd = -1;
}

Dos::~Dos() { CloseAll(); }

std::string Dos::Resolve(const char* name) const {
  for (const auto& mapped : mapped_)
    if (strcasecmp(mapped.first.c_str(), name) == 0) return mapped.second;
  std::string relative(name);
  for (char& c : relative)
    if (c == '\\') c = '/';
  std::string folder = root_.empty() ? "." : root_;
  std::string exact = folder + "/" + relative;
  struct stat st;
  if (stat(exact.c_str(), &st) == 0) return exact;
  // Only the last component is matched without case.
  std::string::size_type slash = relative.rfind('/');
  if (slash != std::string::npos) {
    folder += "/" + relative.substr(0, slash);
    relative = relative.substr(slash + 1);
  }
  DIR* dir = opendir(folder.c_str());
  if (!dir) return exact;
  std::string found = exact;
  while (dirent* entry = readdir(dir)) {
    if (strcasecmp(entry->d_name, relative.c_str()) == 0) {
      found = folder + "/" + entry->d_name;
      break;
    }
  }
  closedir(dir);
  return found;
}

bool Dos::Open(const char* name, pc::FileHandle* handle) {
  int slot = 0;
  while (slot < kMaxOpenFiles && (fds_[slot] >= 0 || bytes_[slot])) ++slot;
  if (slot == kMaxOpenFiles) return false;  // DOS: too many open files
  for (const auto& held : memory_) {
    if (strcasecmp(held.first.c_str(), name) != 0 || !held.second) continue;
    bytes_[slot] = held.second;
    positions_[slot] = 0;
    reads_[slot] = 0;
    *handle = static_cast<pc::FileHandle>(kFirstFileHandle + slot);
    return true;
  }
  std::string path = Resolve(name);
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {  // DOS: access denied
    close(fd);
    return false;
  }
  fds_[slot] = fd;
  reads_[slot] = 0;
  *handle = static_cast<pc::FileHandle>(kFirstFileHandle + slot);
  return true;
}

int Dos::HostFd(pc::FileHandle handle) const {
  int slot = handle - kFirstFileHandle;
  return slot >= 0 && slot < kMaxOpenFiles ? fds_[slot] : -1;
}

const std::vector<uint8_t>* Dos::HeldBytes(pc::FileHandle handle) const {
  int slot = handle - kFirstFileHandle;
  return slot >= 0 && slot < kMaxOpenFiles ? bytes_[slot].get() : nullptr;
}

int32_t Dos::Read(pc::FileHandle handle, void* buffer, uint16_t count) {
  int fd = HostFd(handle);
  const std::vector<uint8_t>* held = HeldBytes(handle);
  if (fd < 0 && !held) return -1;
  if (reads_before_error_ >= 0 && reads_[handle - kFirstFileHandle]++ >= reads_before_error_)
    return -1;
  uint8_t* out = static_cast<uint8_t*>(buffer);
  if (held) {
    uint32_t& position = positions_[handle - kFirstFileHandle];
    const size_t left = position < held->size() ? held->size() - position : 0;
    const size_t n = left < count ? left : count;
    std::copy(held->begin() + position, held->begin() + position + n, out);
    position += static_cast<uint32_t>(n);
    return static_cast<int32_t>(n);
  }
  int32_t total = 0;
  while (total < count) {
    ssize_t got = read(fd, out + total, count - total);
    if (got < 0) return -1;
    if (got == 0) break;  // end of file: a short read
    total += static_cast<int32_t>(got);
  }
  return total;
}

bool Dos::Seek(pc::FileHandle handle, uint32_t position) {
  if (HeldBytes(handle)) {
    positions_[handle - kFirstFileHandle] = position;  // past the end reads nothing, as in DOS
    return true;
  }
  int fd = HostFd(handle);
  return fd >= 0 && lseek(fd, static_cast<off_t>(position), SEEK_SET) >= 0;
}

void Dos::Close(pc::FileHandle handle) {
  int slot = handle - kFirstFileHandle;
  if (slot < 0 || slot >= kMaxOpenFiles) return;
  bytes_[slot].reset();
  if (fds_[slot] < 0) return;
  close(fds_[slot]);
  fds_[slot] = -1;
}

void Dos::CloseAll() {
  for (int& fd : fds_) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  for (auto& held : bytes_) held.reset();
}

}  // namespace vpc
