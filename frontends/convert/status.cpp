// Writing over the last status with a carriage return and spaces keeps to
// what every terminal does, with no escape sequences.
#include "frontends/convert/status.h"

#include <stdio.h>
#include <unistd.h>

namespace convert {
namespace {

// Longer lines would wrap on a narrow terminal, and a carriage return
// goes back to the start of the last row only.
const size_t kWidth = 72;

}  // namespace

StatusLine::StatusLine() : terminal_(isatty(STDERR_FILENO) == 1) {}

void StatusLine::Show(std::string text) {
  if (!terminal_) return;
  if (text.size() > kWidth) text.resize(kWidth);
  if (text == shown_) return;
  const int pad = shown_.size() > text.size() ? static_cast<int>(shown_.size() - text.size()) : 0;
  fprintf(stderr, "\r%s%*s", text.c_str(), pad, "");
  if (pad > 0) fprintf(stderr, "\r%s", text.c_str());
  shown_ = text;
}

void StatusLine::Clear() {
  if (shown_.empty()) return;
  fprintf(stderr, "\r%*s\r", static_cast<int>(shown_.size()), "");
  shown_.clear();
}

}  // namespace convert
