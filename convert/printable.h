// Every message a door shows is one line of a bounded length: the page's
// module and the native tools make it the same way.
#pragma once
#include <string>

namespace convert {

// text as one line a door can show: control bytes become spaces, bytes
// that are not UTF-8 question marks, and a line of more than 200
// characters is cut, marked with "...".
std::string Printable(const std::string& text);

}  // namespace convert
