// A scratch folder for one test under the system's temporary folder: a
// fresh, private name made by mkdtemp, removed with everything in it at the end.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

namespace support {

class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return dir_; }
  // The path of a file under the folder.
  std::string Path(const std::string& name) const;
  // Writes a file under the folder; missing subfolders are made.
  void Put(const std::string& name, const std::string& bytes) const;
  void Put(const std::string& name, const std::vector<uint8_t>& bytes) const;
  // Copies a file from anywhere to a file under the folder.
  void Copy(const std::string& from, const std::string& name) const;
  std::string Read(const std::string& name) const;
  bool Has(const std::string& name) const;

 private:
  std::string dir_;
};

// The whole file, empty when it cannot be read.
std::string ReadFile(const std::string& path);

}  // namespace support
