// The column rasteriser: Gouraud-shaded triangles as vertical spans.
#pragma once
#include <stdint.h>

#include "hw/hw.h"

const int16_t EMPTY_SLOT = -32768;  // 8000h marks a y slot without a crossing

struct ColumnCrossings {
  int16_t FirstY;
  int16_t SecondY;
};
struct ColumnShades {
  uint8_t FirstShade;
  uint8_t SecondShade;
};
// The y slots form one block so that a face resets them with one fill; the
// shades lie apart and are never reset.
struct ColumnTableType {
  ColumnCrossings Y[pc::SCREEN_WIDTH];
  ColumnShades Shade[pc::SCREEN_WIDTH];
};
// Each face that faces the viewer drawn, farthest first.
void DrawFaces();

// The portable form's table and steps, which its tests and the converter's
// checks call one by one; the DOS build's face loop has none of them.
extern ColumnTableType ColumnTable;
extern int16_t MinColumn;
extern int16_t MaxColumn;
bool FacingTest(uint16_t a, uint16_t b, uint16_t c);
// Draws face a, b, c if it faces the viewer: the facing test, the reset, the
// three edge scans and the column fill.
void DrawFace(uint16_t a, uint16_t b, uint16_t c);
void ResetColumnTable();
void ScanEdge(uint16_t a, uint16_t b);
void DrawColumns(int16_t start, int16_t count);
