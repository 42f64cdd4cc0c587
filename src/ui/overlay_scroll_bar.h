// Lays a scroll area's vertical scroll bar over the right edge of its content
// instead of beside it: the content keeps the area's whole width and the bar shows
// over its right-hand padding. The style that does it belongs to the area.
//   overlayVerticalScrollBar(scrollArea);
#pragma once

class QAbstractScrollArea;

void overlayVerticalScrollBar(QAbstractScrollArea* area);
