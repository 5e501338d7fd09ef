// The PNG encoder, checked by decoding what it writes with libpng: the
// pixels of images that reach every part of the compressor come back, and
// the machine's frames shrink well.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "driver/program.h"
#include "host/png_writer.h"
#include "pc/virtual/machine.h"
#include "tests/support/folder.h"
#include "tests/support/png.h"

namespace {

using support::DecodePng;
using support::Image;

// Each byte one of `levels` values at random; 256 gives plain noise.
Image Noise(int width, int height, int levels, unsigned seed) {
  std::mt19937 random(seed);
  Image image{width, height, std::vector<uint8_t>(static_cast<size_t>(width) * height * 3)};
  for (uint8_t& byte : image.rgb)
    byte = static_cast<uint8_t>(random() % levels * 255 / (levels - 1));
  return image;
}

// Noise that repeats every `period` pixels, just within the reach of a match.
Image RepeatingNoise(int width, int height, int period) {
  Image image = Noise(width, height, 256, 7);
  for (size_t i = static_cast<size_t>(period) * 3; i < image.rgb.size(); ++i)
    image.rgb[i] = image.rgb[i - period * 3];
  return image;
}

// Frame 40 of the bundled model, as the machine scans it out.
Image RealFrame() {
  support::TempFolder folder;
  folder.Copy(std::string(SPIN3DS_SOURCE_DIR) + "/models/default/OBJMODEL.3DS", "OBJMODEL.3DS");
  vpc::Config config;
  config.root_dir = folder.path();
  vpc::Machine machine(config);
  Image frame{pc::SCREEN_WIDTH, pc::SCREEN_HEIGHT, {}};
  machine.OnFrame([&](uint64_t number, const uint8_t* rgb) {
    if (number != 40) return;
    frame.rgb.assign(rgb, rgb + vpc::kFrameBytes);
    machine.PressEsc();
  });
  machine.Run(ProgramMain);
  return frame;
}

TEST(PngWriter, LibpngReadsBackEveryImage) {
  struct Case {
    const char* name;
    Image image;
    bool shrinks;  // to under half its raw size
  };
  const Case cases[] = {
      {"one pixel", Noise(1, 1, 256, 1), false},
      {"noise", Noise(97, 61, 256, 2), false},
      // Short matches of every length and distance.
      {"three levels", Noise(pc::SCREEN_WIDTH, pc::SCREEN_HEIGHT, 3, 3), true},
      // Matches across rows and from nearly a whole window back.
      {"repeating noise", RepeatingNoise(4001, 20, 10920), true},
      {"a real frame", RealFrame(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> png =
        image::EncodePng(c.image.width, c.image.height, c.image.rgb.data());
    const Image back = DecodePng(png);
    EXPECT_EQ(back.width, c.image.width);
    EXPECT_EQ(back.height, c.image.height);
    EXPECT_TRUE(back.rgb == c.image.rgb);
    if (c.shrinks) {
      EXPECT_LT(png.size(), c.image.rgb.size() / 2);
    }
    printf("%s: %zu of %zu bytes\n", c.name, png.size(), c.image.rgb.size());
  }
}

TEST(PngWriter, WritesTheEncodedBytesOrSaysWhyNot) {
  const Image image = Noise(5, 3, 256, 4);
  support::TempFolder folder;
  std::string error;
  ASSERT_TRUE(
      image::WritePng(folder.Path("shot.png"), image.width, image.height, image.rgb.data(), &error))
      << error;
  const std::vector<uint8_t> png = image::EncodePng(image.width, image.height, image.rgb.data());
  EXPECT_EQ(folder.Read("shot.png"), std::string(png.begin(), png.end()));

  // A missing folder fails at the open, a full disk at the last flush.
  for (const std::string& path : {folder.Path("missing/shot.png"), std::string("/dev/full")}) {
    SCOPED_TRACE(path);
    error.clear();
    EXPECT_FALSE(image::WritePng(path, image.width, image.height, image.rgb.data(), &error));
    EXPECT_EQ(error.rfind("cannot write " + path + ": ", 0), 0u) << error;
  }
}

}  // namespace
