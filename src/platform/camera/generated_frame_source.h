// GeneratedFrameSource: a camera without hardware, for tests and machines with
// no camera. It sends raw frames as a camera would (YUYV, or Motion-JPEG encoded
// with libavcodec), paced on its own thread: a white band at the left edge and a
// grey bar that moves across a black picture, so mirroring and motion show.
#pragma once

#include "platform/camera/camera_frame_source.h"
#include "platform/worker_thread.h"

class GeneratedFrameSource : public CameraFrameSource {
public:
    GeneratedFrameSource(int width, int height, CameraPixelFormat format, double framesPerSecond = 30);
    ~GeneratedFrameSource() override;

    int width() const override { return width_; }
    int height() const override { return height_; }
    Result<void, std::string> start(Handler handler) override;
    void stop() override;

    // The width of the white band at the left edge of every generated frame.
    int bandWidth() const { return width_ / 4; }

    // One frame as it is sent; exposed for the tests of the decoding.
    Result<CameraPacket, std::string> makePacket(int frameNumber);

private:
    void run();

    int width_;
    int height_;
    CameraPixelFormat format_;
    double framesPerSecond_;
    Handler handler_;
    WorkerThread worker_;
};
