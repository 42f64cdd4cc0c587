// The desktop's arrow cursor ("left_ptr" of the X cursor theme, read through
// libXcursor) as an image, loaded once per process at the theme's largest size and
// shared read-only. The image is trimmed to the arrow itself, so its tip lies near
// the top-left corner, as it does in the drawn fallback arrow.
#pragma once

#include <QImage>

// The theme's arrow, or a null image when no cursor theme has one. Thread-safe.
const QImage& systemArrowCursor();
