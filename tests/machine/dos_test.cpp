// DOS file services over a host folder: read-only open with case-blind
// names, short reads at the end, seeking, bad handles, refused folders, and
// standard output collected with CR LF.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "pc/platform.h"
#include "pc/virtual/machine.h"
#include "tests/support/folder.h"

namespace {

// Drives the DOS file and output services against a virtual machine. The file tests call the
// services directly, with no program running; the calls name no machine, so each test constructs
// its Machine first and keeps it alive throughout. The output test instead passes a function to
// Run and checks the collected result.
class DosFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each digit equals its own offset, so the text read back shows where the read began.
    folder_.Put("Model.3ds", std::string("0123456789"));
    mkdir(folder_.Path("SUB.DIR").c_str(), 0755);
  }
  vpc::Config InFolder() const {
    vpc::Config config;
    config.root_dir = folder_.path();
    return config;
  }
  support::TempFolder folder_;
};

TEST_F(DosFiles, OpenReadSeekClose) {
  vpc::Machine m(InFolder());
  pc::FileHandle h = 0;
  ASSERT_TRUE(pc::OpenFile("MODEL.3DS", &h)) << "DOS names have no case";
  char buffer[16] = {};
  EXPECT_EQ(pc::ReadFile(h, buffer, 4), 4);
  EXPECT_EQ(std::string(buffer, 4), "0123");
  // Four of the ten bytes are consumed, so 10 - 4 = 6 remain of the 16 requested.
  EXPECT_EQ(pc::ReadFile(h, buffer, 16), 6) << "a short read at the end";
  EXPECT_EQ(std::string(buffer, 6), "456789");
  EXPECT_EQ(pc::ReadFile(h, buffer, 16), 0);
  EXPECT_TRUE(pc::SeekFile(h, 8));
  EXPECT_EQ(pc::ReadFile(h, buffer, 16), 2);
  EXPECT_EQ(std::string(buffer, 2), "89");
  EXPECT_TRUE(pc::SeekFile(h, 100)) << "DOS lets a position pass the end";
  EXPECT_EQ(pc::ReadFile(h, buffer, 16), 0);
  pc::CloseFile(h);
  EXPECT_EQ(pc::ReadFile(h, buffer, 1), -1) << "a closed handle";
  EXPECT_FALSE(pc::SeekFile(h, 0));
}

TEST_F(DosFiles, RefusesMissingFilesAndFolders) {
  vpc::Machine m(InFolder());
  pc::FileHandle h = 0;
  EXPECT_FALSE(pc::OpenFile("OBJMODEL.3DS", &h));
  // Refused in the exact spelling and, below, in another case, so neither way of matching lets a
  // folder through.
  EXPECT_FALSE(pc::OpenFile("SUB.DIR", &h));
  EXPECT_FALSE(pc::OpenFile("sub.dir", &h));
  EXPECT_EQ(pc::ReadFile(77, &h, 1), -1);
}

TEST_F(DosFiles, HandlesAreDistinctWhileOpen) {
  vpc::Machine m(InFolder());
  pc::FileHandle a = 0, b = 0;
  ASSERT_TRUE(pc::OpenFile("Model.3ds", &a));
  ASSERT_TRUE(pc::OpenFile("model.3DS", &b));
  EXPECT_NE(a, b);
  char c = 0;
  // Moves only a; with a shared position, b would read '5'.
  pc::SeekFile(a, 5);
  EXPECT_EQ(pc::ReadFile(b, &c, 1), 1);
  EXPECT_EQ(c, '0') << "each handle has its own position";
  pc::CloseFile(a);
  pc::CloseFile(b);
}

void WritesTwoLines() {
  pc::WriteLine("Cannot open OBJMODEL.3DS.");
  pc::WriteLine("");
  pc::Exit(0);
}

TEST(DosOutput, LinesEndWithCrLf) {
  vpc::Machine m{vpc::Config()};
  vpc::RunResult r = m.Run(WritesTwoLines);
  // The empty line still adds its own CR LF, hence two pairs at the end.
  EXPECT_EQ(r.stdout_text, "Cannot open OBJMODEL.3DS.\r\n\r\n");
  EXPECT_FALSE(r.video_mode_changed);
  EXPECT_EQ(r.frames, 0u);
}

}  // namespace
