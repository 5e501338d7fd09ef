// Rotation of the model vertices and their perspective projection.
#pragma once

void AdvanceAngles();
void TransformVertices();
