// CameraFrameSource: where the camera service gets its frames. The product's
// source reads a V4L2 device; tests use a generated source. Both deliver the raw
// frames a camera sends (YUYV or Motion-JPEG), so everything after the source
// (decoding, mirroring, encoding) runs the same way for both.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "support/result.h"

enum class CameraPixelFormat {
    yuyv,   // packed 4:2:2, Y0 U Y1 V
    mjpeg,  // one JPEG picture per frame
};

struct CameraPacket {
    CameraPixelFormat format = CameraPixelFormat::yuyv;
    int width = 0;
    int height = 0;
    double presentationTime = 0;  // host clock (hostTimeSeconds) of the capture
    std::vector<uint8_t> bytes;
};

class CameraFrameSource {
public:
    using Handler = std::function<void(CameraPacket&&)>;

    virtual ~CameraFrameSource() = default;

    // The size of the frames the source delivers (its active format).
    virtual int width() const = 0;
    virtual int height() const = 0;

    // Begins delivery: the handler is called on the source's own thread, one
    // frame after another.
    virtual Result<void, std::string> start(Handler handler) = 0;
    // Ends delivery; no handler call is running or follows once it returns.
    virtual void stop() = 0;
};
