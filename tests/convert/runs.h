// Running the converter as a user would, and showing its result to the
// program's own loader and renderer stages on the virtual PC.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "tests/support/command.h"
#include "tests/support/folder.h"

namespace convert_test {

using Folder = support::TempFolder;
using ToolRun = support::CommandRun;

// spin3ds-convert with the given arguments (passed through the shell),
// run in the folder.
ToolRun Convert(const Folder& folder, const std::string& arguments);

// What the program made of a model file.
struct Shown {
  bool loaded = false;
  std::string said;  // the program's output when it did not load
  std::vector<std::array<int, 3>> vertices;
  std::vector<std::array<int, 3>> faces;
  // Faces of the turning model that clearly face the eye or clearly face
  // away, judged from where they lie on their closed convex piece, against
  // whether the facing test lets them be drawn; counted over several frames.
  int judged = 0;
  int agreed = 0;
  int drawn = 0;
  int frames = 0;  // frames judged
  // Largest distance of a projected vertex from the projection centre,
  // in rows and in columns, over the same frames.
  int row_reach = 0;
  int column_reach = 0;
};
Shown Show(const Folder& folder, const std::string& name = "OBJMODEL.3DS");

}  // namespace convert_test
