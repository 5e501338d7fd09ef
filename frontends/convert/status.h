// The converter's progress on a terminal: one line on stderr, rewritten in
// place as the work goes on and erased before anything else is said.
// Nothing at all when stderr is not a terminal.
#pragma once
#include <string>

namespace convert {

class StatusLine {
 public:
  StatusLine();
  ~StatusLine() { Clear(); }
  StatusLine(const StatusLine&) = delete;
  StatusLine& operator=(const StatusLine&) = delete;

  void Show(std::string text);
  void Clear();

 private:
  bool terminal_;
  std::string shown_;
};

}  // namespace convert
