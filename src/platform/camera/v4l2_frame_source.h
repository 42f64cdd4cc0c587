// V4L2FrameSource: a camera read through V4L2 memory-mapped streaming, in the
// format chooseCameraFormat picks (about 640 × 480, YUYV or Motion-JPEG, asking
// for 30 frames a second). One worker thread waits for frames and hands them on.
#pragma once

#include <memory>

#include "platform/camera/camera_frame_source.h"
#include "platform/worker_thread.h"

class V4L2FrameSource : public CameraFrameSource {
public:
    // Opens the node and sets its format; fails with the system's reason.
    static Result<std::unique_ptr<V4L2FrameSource>, std::string> open(const std::string& path);
    ~V4L2FrameSource() override;

    int width() const override { return width_; }
    int height() const override { return height_; }
    Result<void, std::string> start(Handler handler) override;
    void stop() override;

private:
    struct MappedBuffer {
        void* address = nullptr;
        size_t length = 0;
    };

    V4L2FrameSource() = default;
    void run();

    int fd_ = -1;
    int width_ = 0;
    int height_ = 0;
    CameraPixelFormat format_ = CameraPixelFormat::yuyv;
    std::vector<MappedBuffer> buffers_;
    bool streaming_ = false;
    Handler handler_;
    WorkerThread worker_;
};
