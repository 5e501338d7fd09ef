// Running the converter as a user would, and showing its result to the
// program's own loader and renderer stages on the virtual PC.
#pragma once
#include <array>
#include <string>
#include <vector>

namespace convert_test {

// A fresh folder for one test, removed at the end.
class Folder {
 public:
  Folder();
  ~Folder();
  std::string Path(const std::string& name = "") const;
  void Put(const std::string& name, const std::string& bytes) const;
  std::string Read(const std::string& name) const;
  bool Has(const std::string& name) const;

 private:
  std::string dir_;
};

struct ToolRun {
  int exit_code = -1;
  std::string out;
  std::string err;
  std::vector<std::string> OutLines() const;
};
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
