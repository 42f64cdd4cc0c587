#include "platform/media/hevc_size_rule.h"

namespace {

// The smallest pictures libx265 3.5 encodes safely, with either of the settings it
// is used with. Found by encoding 40 moving frames at each size in a process of its
// own under glibc's MALLOC_CHECK_=3 (libc_malloc_debug); odd sizes never reach the
// encoder.
//
// The recording's settings (yuv420p, "ultrafast", 20 Mbit/s, key frames every half
// second, no B-frames, BT.709, global header, pools=8, hash=3): every even size
// from 2 x 2 to 128 x 128, then 16...3840 wide by 16...8192 high along the edges,
// and 46...54 wide by 16...128 high again with pools=1, 2, 16 and 32.
//
// The export's settings (yuv420p, "ultrafast", 10 Mbit/s, the encoder's own key
// frames and B-frames, BT.709, global header for MPEG-4, pools=8, no hash): every
// even size from 2 x 2 to 128 x 128, 16...64 wide by 256...8192 high, 256...3840
// wide by 16...64 high, and 46...54 wide by 16...128 high with pools=1, 2, 16 and
// 32; libx264 as the export uses it ("veryfast", 10 Mbit/s) from 2 to 64 pixels
// wide or high.
//
// Both gave the same edge:
//   - below 16 pixels wide or high libx265 refuses to open ("Image size is too
//     small"), as it does with the export's settings 16 to 30 wide at 4320 and
//     8192 high: a clean error, but nothing could be written;
//   - from 16 to 48 pixels wide it damages its heap at every height it opens at
//     (glibc aborts in x265_encoder_close or at a later free; once, at 16 x 60 with
//     the export's settings, the damage went unseen), with or without hash=3, at
//     every pool size;
//   - from 50 pixels wide and 16 high nothing was found at any size tried.
// libx264 showed no fault at any size tried with either settings.
constexpr int kSmallestWidth = 50;
constexpr int kSmallestHeight = 16;

}  // namespace

bool libx265HandlesSize(int width, int height) { return width >= kSmallestWidth && height >= kSmallestHeight; }
