// The picture mode 13h shows, 320 by 200: the one screen size the program
// draws for and the virtual PC scans out, so both take it from here.
#pragma once

namespace pc {

constexpr int SCREEN_WIDTH = 320;
constexpr int SCREEN_HEIGHT = 200;

}  // namespace pc
