// The recorder as its users run it: a subprocess in a folder holding the
// model, checked through the files it writes, its exit code and its output.
#include <gif_lib.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pc/virtual/machine.h"
#include "tests/support/command.h"
#include "tests/support/folder.h"
#include "tests/support/png.h"
#include "tools/modelgen/shapes.h"
#include "host/gif_writer.h"
#include "frontends/record/keys_file.h"

namespace fs = std::filesystem;

namespace {

// Runs the recorder in a fresh folder for each fixture test and checks what it leaves behind, in
// several tests against the JSON report. The frame hashes tie the outputs together: PNG and GIF
// frames are decoded to RGB, hashed again and matched with the report's list, so only the picture
// counts and not how a file packs it. The tests at the end call the key file parser and the GIF
// delay function directly, without a subprocess.
const char kRecorder[] = SPIN3DS_BINARY_DIR "/frontends/record/spin3ds-record";

std::vector<uint8_t> BoxModel() {
  return models::ThreeDs(models::Box({0, 0, 0}, {40, 40, 40}), "Box");
}

// A scratch folder with a box as OBJMODEL.3DS, where the recorder runs.
class RecorderTest : public ::testing::Test {
 protected:
  void SetUp() override { folder_.Put("OBJMODEL.3DS", BoxModel()); }

  support::CommandRun Record(const std::string& args) {
    return support::RunIn(folder_.path(), std::string("'") + kRecorder + "' " + args);
  }

  nlohmann::json Report(const std::string& name) {
    return nlohmann::json::parse(folder_.Read(name));
  }

  void Write(const std::string& name, const std::string& text) { folder_.Put(name, text); }

  support::TempFolder folder_;
};

// Gives the report's spelling of a hash: 16 lower-case digits with leading zeros, so 0x1f becomes
// fourteen zeros and 1f. The buffer's 17th character is the terminator.
std::string HexHash(uint64_t hash) {
  char text[17];
  snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

TEST_F(RecorderTest, BadOptionsAndUnwritableOutputsFailBeforeTheRun) {
  Write("bad-keys.txt", "10 01\n20 zz\n");
  // OBJMODEL.3DS is a plain file, so no folder can be made under it; the other two output paths
  // name a folder that does not exist.
  const char* cases[] = {
      "--bogus",
      "--frames 0",
      "--frames many",
      "stray-argument",
      "--keys missing.txt",
      "--keys bad-keys.txt",
      "--out OBJMODEL.3DS/frames",
      "--gif no-such-folder/clip.gif",
      "--report no-such-folder/r.json",
  };
  for (const char* args : cases) {
    SCOPED_TRACE(args);
    support::CommandRun outcome = Record(args);
    EXPECT_EQ(outcome.exit_code, 2);
    EXPECT_EQ(outcome.err.rfind("spin3ds-record: ", 0), 0u) << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    EXPECT_EQ(outcome.out, "") << "the program ran";
  }
  EXPECT_NE(Record("--keys bad-keys.txt").err.find("line 2"), std::string::npos);
}

TEST_F(RecorderTest, HelpExitsCleanly) {
  support::CommandRun outcome = Record("--help");
  EXPECT_EQ(outcome.exit_code, 0);
  EXPECT_NE(outcome.out.find("--frames"), std::string::npos);
  EXPECT_NE(outcome.out.find("<time-ms>"), std::string::npos);
}

TEST_F(RecorderTest, ReportDescribesADeterministicRun) {
  support::CommandRun first = Record("--frames 5 --report first.json");
  ASSERT_EQ(first.exit_code, 0) << first.err;
  support::CommandRun second = Record("--frames 5 --report second.json");
  nlohmann::json report = Report("first.json");

  EXPECT_EQ(report["exit_code"], 0);
  EXPECT_EQ(report["stdout"], first.out);
  EXPECT_EQ(report["frames"], 5);
  ASSERT_EQ(report["frame_hashes"].size(), 5u);
  for (const auto& hash : report["frame_hashes"]) {
    EXPECT_EQ(hash.get<std::string>().find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(hash.get<std::string>().size(), 16u);
  }
  EXPECT_TRUE(report["bios_ticks"].is_number_unsigned());
  EXPECT_EQ(report["bios_keys_buffered"], 0);
  // Five scan-outs of a 70.086 Hz display span at least four periods.
  EXPECT_GT(report["virtual_seconds"].get<double>(), 4 / 70.1);
  EXPECT_EQ(report["timed_out"], false);
  for (const char* flag : {"vector8_restored", "vector9_restored", "pit_restored", "text_mode",
                           "eoi_balanced", "interrupts_enabled"}) {
    EXPECT_EQ(report["contract"][flag], true) << flag;
  }
  // The whole reports are compared, so a field holding wall-clock time or the report's own file
  // name would fail here.
  EXPECT_EQ(Report("second.json"), report);
  EXPECT_EQ(second.out, first.out);
}

TEST_F(RecorderTest, FramesFolderHoldsEveryShownFrame) {
  ASSERT_EQ(Record("--frames 6 --out frames --report r.json").exit_code, 0);
  nlohmann::json hashes = Report("r.json")["frame_hashes"];
  ASSERT_EQ(hashes.size(), 6u);
  for (size_t i = 0; i < hashes.size(); ++i) {
    char name[32];
    // File numbers start at 1 and hash indexes at 0: hashes[0] belongs to frame-00001.png.
    snprintf(name, sizeof name, "frame-%05zu.png", i + 1);
    SCOPED_TRACE(name);
    const support::Image frame = support::ReadPng(folder_.Path("frames/" + std::string(name)));
    ASSERT_EQ(frame.width, pc::SCREEN_WIDTH);
    ASSERT_EQ(frame.height, pc::SCREEN_HEIGHT);
    EXPECT_EQ(HexHash(vpc::Fnv1a64(frame.rgb.data(), frame.rgb.size())), hashes[i]);
  }
  EXPECT_FALSE(folder_.Has("frames/frame-00007.png"));
}

TEST_F(RecorderTest, GifHoldsTheShownFramesExactlyAtTheDisplayRate) {
  const int kFrames = 12;
  ASSERT_EQ(Record("--frames 12 --gif clip.gif --report r.json").exit_code, 0);
  nlohmann::json hashes = Report("r.json")["frame_hashes"];
  ASSERT_EQ(hashes.size(), size_t(kFrames));

  int error = 0;
  GifFileType* gif = DGifOpenFileName(folder_.Path("clip.gif").c_str(), &error);
  ASSERT_NE(gif, nullptr);
  ASSERT_EQ(DGifSlurp(gif), GIF_OK);
  ASSERT_EQ(gif->ImageCount, kFrames);
  EXPECT_EQ(gif->SWidth, pc::SCREEN_WIDTH);
  EXPECT_EQ(gif->SHeight, pc::SCREEN_HEIGHT);
  int total_cs = 0;
  for (int i = 0; i < kFrames; ++i) {
    SCOPED_TRACE(i);
    const SavedImage& frame = gif->SavedImages[i];
    ASSERT_EQ(frame.ImageDesc.Width, pc::SCREEN_WIDTH);
    ASSERT_EQ(frame.ImageDesc.Height, pc::SCREEN_HEIGHT);
    // A frame's own palette overrides the one shared by the file, which applies only when the
    // frame has none.
    const ColorMapObject* map =
        frame.ImageDesc.ColorMap ? frame.ImageDesc.ColorMap : gif->SColorMap;
    ASSERT_NE(map, nullptr);
    std::vector<uint8_t> rgb;
    for (int p = 0; p < pc::SCREEN_WIDTH * pc::SCREEN_HEIGHT; ++p) {
      const GifColorType& c = map->Colors[frame.RasterBits[p]];
      rgb.insert(rgb.end(), {c.Red, c.Green, c.Blue});
    }
    EXPECT_EQ(HexHash(vpc::Fnv1a64(rgb.data(), rgb.size())), hashes[i]);
    GraphicsControlBlock control;
    ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
    // A frame lasts 1.427 centiseconds and GIF delays are whole ones, so 1 and 2 have to mix:
    // seven of 1 and five of 2 make the 17 checked below.
    EXPECT_TRUE(control.DelayTime == 1 || control.DelayTime == 2) << control.DelayTime;
    total_cs += control.DelayTime;
  }
  // 12 frames of a 70.086 Hz display last 17.1 centiseconds.
  EXPECT_EQ(total_cs, 17);
  DGifCloseFile(gif, &error);
}

TEST_F(RecorderTest, KeysFileTypesIntoTheProgram) {
  // Esc pressed and released at 300 ms ends the run long before --frames.
  Write("keys.txt", "# Esc\n300 01\n300.5 81\n");
  ASSERT_EQ(Record("--frames 1000 --keys keys.txt --report r.json").exit_code, 0);
  nlohmann::json report = Report("r.json");
  // 300.5 ms is about 21 frame periods, so the limit of 30 leaves room for the program to notice
  // the key and shut down. More than 0 shows that the display was running by then.
  EXPECT_GT(report["frames"], 0);
  EXPECT_LT(report["frames"], 30);
  EXPECT_LT(report["virtual_seconds"], 0.5);
}

TEST_F(RecorderTest, ProgramEndingBeforeItsFirstFrameLeavesNoOutputsAndExitsThree) {
  const struct {
    const char* model;  // nullptr: no file
    const char* said;
  } cases[] = {
      {nullptr, "Cannot open OBJMODEL.3DS.\r\n"},
      {"not a model", "OBJMODEL.3DS is not a 3DS file.\r\n"},
  };
  // Made before the runs, to tell a folder that was already there, which must survive, from one
  // the recorder creates, which must go.
  fs::create_directory(folder_.Path("kept"));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    if (c.model)
      Write("OBJMODEL.3DS", c.model);
    else
      fs::remove(folder_.Path("OBJMODEL.3DS"));
    support::CommandRun outcome = Record("--out made/frames --gif clip.gif --report r.json");
    EXPECT_EQ(outcome.exit_code, 3);
    EXPECT_EQ(outcome.out, c.said);
    EXPECT_EQ(outcome.err.rfind(
                  "spin3ds-record: the program ended (exit code 0) before its first frame", 0),
              0u)
        << outcome.err;
    EXPECT_EQ(std::count(outcome.err.begin(), outcome.err.end(), '\n'), 1) << outcome.err;
    nlohmann::json report = Report("r.json");
    EXPECT_EQ(report["exit_code"], 0);
    EXPECT_EQ(report["stdout"], c.said);
    EXPECT_EQ(report["frames"], 0);
    EXPECT_EQ(report["video_mode_changed"], false);
    EXPECT_FALSE(folder_.Has("clip.gif"));
    // Checking the parent covers both levels that --out made/frames had to create.
    EXPECT_FALSE(folder_.Has("made")) << "a frame folder the recorder made stays";
    EXPECT_EQ(Record("--out kept").exit_code, 3);
    EXPECT_TRUE(folder_.Has("kept")) << "a frame folder that was there is gone";
  }
  // Frames shown but all skipped would leave the same empty outputs.
  folder_.Put("OBJMODEL.3DS", BoxModel());
  support::CommandRun skipped = Record("--frames 2 --skip 100 --gif clip.gif --out frames");
  // The program did show frames here, so the code is 2 rather than 3: skipping 100 of 2 leaves
  // nothing to write, and the outputs go as well.
  EXPECT_EQ(skipped.exit_code, 2);
  EXPECT_NE(skipped.err.find("--skip 100 left none"), std::string::npos) << skipped.err;
  EXPECT_FALSE(folder_.Has("clip.gif"));
  EXPECT_FALSE(folder_.Has("frames"));
}

// The text mixes accepted spellings: either letter case, a 0x prefix, an h suffix, leading blanks,
// a trailing comment, an empty line and a CR before the line end.
TEST(KeysFile, ParsesTimesBytesAndComments) {
  std::vector<record::TimedByte> keys;
  std::string error;
  ASSERT_TRUE(
      record::ParseKeys("# a comment line\n"
                        "\n"
                        "  0 1e 9E   # A pressed and released\n"
                        "1500.25 0xE0 48h\r\n"
                        "1500.25 e1\n",
                        &keys, &error))
      << error;
  ASSERT_EQ(keys.size(), 5u);
  // Milliseconds become nanoseconds: 1500.25 * 1000000 = 1500250000. Bytes on one line share its
  // time and a later line may repeat it, so the order in the file is what keeps E0, 48 and E1 in
  // sequence.
  const uint64_t at[] = {0, 0, 1500250000, 1500250000, 1500250000};
  const uint8_t bytes[] = {0x1E, 0x9E, 0xE0, 0x48, 0xE1};
  for (size_t i = 0; i < keys.size(); ++i) {
    EXPECT_EQ(keys[i].at_ns, at[i]) << i;
    EXPECT_EQ(keys[i].byte, bytes[i]) << i;
  }
}

// Messages are compared whole. Among the values, 100 is hexadecimal for 256 and too big for a
// byte, 0x has no digits, and ten decimals of a millisecond go far below one nanosecond. Time may
// stand still between lines but not go back, as the last case shows.
TEST(KeysFile, RejectsMistakesNamingTheLine) {
  struct Case {
    const char* text;
    const char* error;
  } cases[] = {
      {"10 01\nsoon 01\n", "line 2: 'soon' is not a time in milliseconds"},
      {"-5 01\n", "line 1: '-5' is not a time in milliseconds"},
      {"1.5.2 01\n", "line 1: '1.5.2' is not a time in milliseconds"},
      {"10.0000000001 01\n", "line 1: '10.0000000001' is not a time in milliseconds"},
      {"10 100\n", "line 1: '100' is not a hexadecimal byte"},
      {"10 0x\n", "line 1: '0x' is not a hexadecimal byte"},
      {"10\n", "line 1: a time needs at least one byte after it"},
      {"20 01\n10 81\n", "line 2: time 10 is earlier than the line before"},
  };
  for (const Case& c : cases) {
    std::vector<record::TimedByte> keys;
    std::string error;
    EXPECT_FALSE(record::ParseKeys(c.text, &keys, &error)) << c.text;
    EXPECT_EQ(error, c.error) << c.text;
  }
}

// Rounding each period of 1.427 alone would give 1 every time, 70 in all. The sum reaches 100 only
// if the fractions carry over from frame to frame: 70 periods are 99.88 centiseconds, which round
// to 100.
TEST(GifDelay, CentisecondsTrackTheTrueFrameTimes) {
  // A second of a 70.086 Hz display: delays of 1 and 2 that add up to 100.
  const double period_ns = 1e9 / 70.086;
  const uint64_t origin = 123456789;
  int total = 0;
  for (int i = 0; i < 70; ++i) {
    // The end of one frame and the start of the next come from the same expression, so cutting to
    // whole nanoseconds leaves no gap between them.
    uint16_t delay = image::DelayCentiseconds(origin, origin + uint64_t(i * period_ns),
                                              origin + uint64_t((i + 1) * period_ns));
    ASSERT_TRUE(delay == 1 || delay == 2) << i << ": " << delay;
    total += delay;
  }
  EXPECT_EQ(total, 100);
}

}  // namespace
