// Drawing a project's frame at another size than its output: the lengths the
// settings give in output pixels (corner radius, shadow and blur radius, cursor
// size, camera border and corner) multiplied by a scale, so that a frame composed
// at scale × the output size looks like the export's frame scaled down. Fractions
// (padding, bubble size and margin) need nothing. At scale 1 the project is unchanged.
#pragma once

#include "model/edit_project.h"

EditProject scaledForDrawing(EditProject project, double scale);
