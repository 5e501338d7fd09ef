// Host files served under a DOS name of their own (Config.mapped_files):
// the name opens the mapped file in any case, other names still come from
// the root folder, and a mapping to nothing usable opens nothing. Bytes in
// memory (Config.memory_files) are served the same way.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <memory>
#include <string>

#include "pc/platform.h"
#include "pc/virtual/machine.h"

namespace {

std::string ReadAll(const char* name) {
  pc::FileHandle h = 0;
  if (!pc::OpenFile(name, &h)) return "(not opened)";
  char buffer[32];
  const int32_t n = pc::ReadFile(h, buffer, sizeof buffer);
  pc::CloseFile(h);
  return std::string(buffer, n > 0 ? n : 0);
}

TEST(MappedFiles, ServeTheirHostFileAndLeaveOtherNamesToTheRoot) {
  char pattern[] = "/tmp/spin3ds-mapped-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  auto write = [&](const std::string& name, const char* text) {
    FILE* f = fopen((folder + "/" + name).c_str(), "wb");
    fputs(text, f);
    fclose(f);
  };
  mkdir((folder + "/root").c_str(), 0755);
  write("root/OBJMODEL.3DS", "in the root");
  write("root/OTHER.3DS", "other");
  write("elsewhere.3ds", "mapped");
  mkdir((folder + "/a folder").c_str(), 0755);

  struct Case {
    std::string host;
    std::string objmodel;
  } cases[] = {
      {folder + "/elsewhere.3ds", "mapped"},
      {folder + "/missing.3ds", "(not opened)"},
      {folder + "/a folder", "(not opened)"},
  };
  for (const Case& c : cases) {
    vpc::Config config;
    config.root_dir = folder + "/root";
    config.mapped_files["OBJMODEL.3DS"] = c.host;
    vpc::Machine m(config);
    EXPECT_EQ(ReadAll("OBJMODEL.3DS"), c.objmodel) << c.host;
    EXPECT_EQ(ReadAll("objmodel.3ds"), c.objmodel) << "DOS names have no case";
    EXPECT_EQ(ReadAll("other.3ds"), "other");
  }
  for (const char* name : {"root/OBJMODEL.3DS", "root/OTHER.3DS", "elsewhere.3ds"})
    unlink((folder + "/" + name).c_str());
  rmdir((folder + "/root").c_str());
  rmdir((folder + "/a folder").c_str());
  rmdir(folder.c_str());
}

TEST(MemoryFiles, ServeTheirBytesBeforeAnyFileOfTheName) {
  char pattern[] = "/tmp/spin3ds-memory-XXXXXX";
  const std::string folder = mkdtemp(pattern);
  FILE* f = fopen((folder + "/OBJMODEL.3DS").c_str(), "wb");
  fputs("on the disk", f);
  fclose(f);
  vpc::Config config;
  config.root_dir = folder;
  config.mapped_files["OBJMODEL.3DS"] = folder + "/OBJMODEL.3DS";
  const std::string text = "held in memory, longer than one read";
  config.memory_files["OBJMODEL.3DS"] =
      std::make_shared<const std::vector<uint8_t>>(text.begin(), text.end());
  vpc::Machine m(config);
  EXPECT_EQ(ReadAll("objmodel.3ds"), text.substr(0, 32));
  // Reads go on from where the last ended, from where a seek put them, and
  // end short at the end; two handles keep their own places.
  pc::FileHandle a = 0, b = 0;
  ASSERT_TRUE(pc::OpenFile("OBJMODEL.3DS", &a));
  ASSERT_TRUE(pc::OpenFile("OBJMODEL.3DS", &b));
  char buffer[64];
  EXPECT_EQ(pc::ReadFile(a, buffer, 4), 4);
  EXPECT_EQ(pc::ReadFile(a, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), " in ");
  EXPECT_EQ(pc::ReadFile(b, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "held");
  ASSERT_TRUE(pc::SeekFile(a, 30));
  EXPECT_EQ(pc::ReadFile(a, buffer, sizeof buffer), static_cast<int32_t>(text.size() - 30));
  ASSERT_TRUE(pc::SeekFile(a, 100));
  EXPECT_EQ(pc::ReadFile(a, buffer, sizeof buffer), 0);
  pc::CloseFile(a);
  pc::CloseFile(b);
  unlink((folder + "/OBJMODEL.3DS").c_str());
  rmdir(folder.c_str());
}

}  // namespace
