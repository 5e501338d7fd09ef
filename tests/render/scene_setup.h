// Small helpers for the renderer tests: put vertices and faces into the
// scene store the way the transform and the loader would leave them.
#pragma once
#include <stdint.h>

#include <cstring>

#include "driver/scene.h"

namespace render_test {

inline void ClearScene() {
  std::memset(Faces, 0, sizeof Faces);
  std::memset(ModelVertices, 0, sizeof ModelVertices);
  std::memset(ViewVertices, 0, sizeof ViewVertices);
  FaceCount = 0;
  VertexCount = 0;
}

// A projected vertex: screen column, screen row and shade (its intensity).
inline void PutScreenVertex(uint16_t index, int16_t x, int16_t y, int32_t shade) {
  ViewVertex& v = ViewVertices[index];
  v.ScreenX = x;
  v.ScreenY = y;
  v.Intensity = shade;
  if (index >= VertexCount) VertexCount = static_cast<uint16_t>(index + 1);
}

}  // namespace render_test
