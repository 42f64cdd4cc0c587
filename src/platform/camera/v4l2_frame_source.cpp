/*
 * Reads frames from a V4L2 capture device through memory-mapped buffers. open picks a format from
 * what the driver enumerates, sets it, asks for 30 fps, then requests and maps buffers. start
 * queues every buffer, turns streaming on and launches run on a worker thread. run waits for a
 * filled buffer, copies it into a packet, requeues it and hands the copy on.
 */
#include "platform/camera/v4l2_frame_source.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>

#include "platform/camera/camera_devices.h"
#include "platform/host_clock.h"

namespace {

// Calls interrupted by a signal are repeated. Any other failure returns a negative value with
// errno left for systemError.
int xioctl(int fd, unsigned long request, void* argument) {
    int result = 0;
    do {
        result = ioctl(fd, request, argument);
    } while (result < 0 && errno == EINTR);
    return result;
}

// Reads errno, so it must come before any call that could change it.
std::string systemError(const std::string& doing) { return doing + ": " + std::strerror(errno); }

std::optional<CameraPixelFormat> fromFourcc(uint32_t fourcc) {
    if (fourcc == V4L2_PIX_FMT_YUYV) return CameraPixelFormat::yuyv;
    if (fourcc == V4L2_PIX_FMT_MJPEG || fourcc == V4L2_PIX_FMT_JPEG) return CameraPixelFormat::mjpeg;
    return std::nullopt;
}

uint32_t toFourcc(CameraPixelFormat format) {
    return format == CameraPixelFormat::yuyv ? V4L2_PIX_FMT_YUYV : V4L2_PIX_FMT_MJPEG;
}

std::vector<CameraFormatOption> offeredFormats(int fd) {
    std::vector<CameraFormatOption> offered;
    for (uint32_t i = 0;; ++i) {
        v4l2_fmtdesc description{};
        description.index = i;
        description.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        // Enumeration ends at the first index the driver refuses. Pixel formats other than YUYV
        // and JPEG are skipped.
        if (xioctl(fd, VIDIOC_ENUM_FMT, &description) < 0) break;
        const auto format = fromFourcc(description.pixelformat);
        if (!format) continue;
        bool listedSizes = false;
        for (uint32_t j = 0;; ++j) {
            v4l2_frmsizeenum size{};
            size.index = j;
            size.pixel_format = description.pixelformat;
            if (xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) < 0) break;
            listedSizes = true;
            // Discrete sizes are each listed. A stepwise or continuous entry describes one range,
            // so one size is taken from it and enumeration stops.
            if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
                offered.push_back(
                    {*format, static_cast<int>(size.discrete.width), static_cast<int>(size.discrete.height)});
            } else {
                // A range: the size nearest 640 × 480 inside it.
                const auto clampTo = [](uint32_t want, uint32_t lo, uint32_t hi, uint32_t step) {
                    uint32_t v = std::min(std::max(want, lo), hi);
                    // This rounds down onto the step grid starting at lo. Example: want 640, lo
                    // 100, hi 1920, step 50 gives 100 + 540 / 50 × 50 = 600.
                    if (step > 1) v = lo + (v - lo) / step * step;
                    return static_cast<int>(v);
                };
                const auto& s = size.stepwise;
                offered.push_back({*format, clampTo(640, s.min_width, s.max_width, s.step_width),
                                   clampTo(480, s.min_height, s.max_height, s.step_height)});
                break;
            }
        }
        if (!listedSizes) offered.push_back({*format, 640, 480});  // the driver adjusts it at S_FMT
    }
    return offered;
}

}  // namespace

Result<std::unique_ptr<V4L2FrameSource>, std::string> V4L2FrameSource::open(const std::string& path) {
    // Each early return below destroys source. Its destructor unmaps the buffers mapped so far and
    // closes the device.
    std::unique_ptr<V4L2FrameSource> source(new V4L2FrameSource());
    source->fd_ = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (source->fd_ < 0) return fail(systemError("Could not open the camera " + path));
    const int fd = source->fd_;

    const auto choice = chooseCameraFormat(offeredFormats(fd));
    if (!choice) return fail(std::string("The camera offers neither YUYV nor Motion-JPEG frames."));
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    format.fmt.pix.width = static_cast<uint32_t>(choice->width);
    format.fmt.pix.height = static_cast<uint32_t>(choice->height);
    format.fmt.pix.pixelformat = toFourcc(choice->format);
    format.fmt.pix.field = V4L2_FIELD_ANY;
    if (xioctl(fd, VIDIOC_S_FMT, &format) < 0) return fail(systemError("Could not set the camera's format"));
    // S_FMT writes back what the driver granted, which can differ from the request. The granted
    // size and format are kept, not the choice.
    const auto granted = fromFourcc(format.fmt.pix.pixelformat);
    if (!granted) return fail(std::string("The camera refused both YUYV and Motion-JPEG."));
    source->format_ = *granted;
    source->width_ = static_cast<int>(format.fmt.pix.width);
    source->height_ = static_cast<int>(format.fmt.pix.height);

    v4l2_streamparm parameters{};  // 30 frames a second when the driver lets us choose
    parameters.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd, VIDIOC_G_PARM, &parameters) == 0 && (parameters.parm.capture.capability & V4L2_CAP_TIMEPERFRAME)) {
        parameters.parm.capture.timeperframe.numerator = 1;
        parameters.parm.capture.timeperframe.denominator = 30;
        xioctl(fd, VIDIOC_S_PARM, &parameters);  // a refusal keeps the driver's rate
    }

    v4l2_requestbuffers request{};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // The driver may grant a different count than four. Fewer than two is a failure; otherwise
    // every granted buffer is mapped.
    if (xioctl(fd, VIDIOC_REQBUFS, &request) < 0 || request.count < 2) {
        return fail(systemError("Could not get the camera's buffers"));
    }
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (xioctl(fd, VIDIOC_QUERYBUF, &buffer) < 0) return fail(systemError("Could not query a camera buffer"));
        void* address = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, buffer.m.offset);
        if (address == MAP_FAILED) return fail(systemError("Could not map a camera buffer"));
        source->buffers_.push_back({address, buffer.length});
    }
    return source;
}

V4L2FrameSource::~V4L2FrameSource() {
    stop();
    for (const MappedBuffer& b : buffers_) munmap(b.address, b.length);
    if (fd_ >= 0) ::close(fd_);
}

Result<void, std::string> V4L2FrameSource::start(Handler handler) {
    if (worker_.isRunning()) return fail(std::string("The camera is already running."));
    // Every buffer goes to the driver before STREAMON, so it has somewhere to write from the first
    // frame.
    for (uint32_t i = 0; i < buffers_.size(); ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (xioctl(fd_, VIDIOC_QBUF, &buffer) < 0) return fail(systemError("Could not queue a camera buffer"));
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (xioctl(fd_, VIDIOC_STREAMON, &type) < 0) return fail(systemError("Could not start the camera"));
    // stop checks streaming_ to know whether STREAMOFF is due.
    streaming_ = true;
    handler_ = std::move(handler);
    worker_.start("camera", [this] { run(); });
    return {};
}

void V4L2FrameSource::stop() {
    // The worker stops first, so no DQBUF or QBUF in run overlaps the STREAMOFF. STREAMOFF takes
    // every buffer back from the driver, so a later start can queue them all again.
    worker_.stop();
    if (streaming_) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        xioctl(fd_, VIDIOC_STREAMOFF, &type);  // the device is closed next anyway
        streaming_ = false;
    }
}

void V4L2FrameSource::run() {
    // Polls at most 100 ms at a time, so a stop is seen that soon.
    while (!worker_.stopRequested()) {
        pollfd waiting{fd_, POLLIN, 0};
        const int ready = poll(&waiting, 1, 100);
        if (ready < 0 && errno != EINTR) return;
        // A timeout or an EINTR wake-up loops back to check for a stop request.
        if (ready <= 0) continue;
        if (waiting.revents & (POLLERR | POLLHUP)) return;  // unplugged
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        if (xioctl(fd_, VIDIOC_DQBUF, &buffer) < 0) {
            // With O_NONBLOCK, DQBUF gives EAGAIN when no buffer is ready despite poll. Any other
            // error ends the run.
            if (errno == EAGAIN) continue;
            return;
        }
        CameraPacket packet;
        packet.format = format_;
        packet.width = width_;
        packet.height = height_;
        // The driver's timestamp is used only when it is monotonic, as seconds: 12 s and 500000 µs
        // give 12.5. Otherwise the host clock at dequeue is taken.
        const bool monotonic = (buffer.flags & V4L2_BUF_FLAG_TIMESTAMP_MASK) == V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC;
        packet.presentationTime = monotonic ? static_cast<double>(buffer.timestamp.tv_sec) +
                                                  static_cast<double>(buffer.timestamp.tv_usec) * 1e-6
                                            : hostTimeSeconds();
        const auto* data = static_cast<const uint8_t*>(buffers_[buffer.index].address);
        // A buffer flagged as errored or empty yields no bytes and is not handed on, but it is
        // still requeued below.
        if (!(buffer.flags & V4L2_BUF_FLAG_ERROR) && buffer.bytesused > 0) {
            packet.bytes.assign(data, data + buffer.bytesused);
        }
        // The bytes were copied before requeueing, since the driver may refill the buffer once
        // queued. The handler runs after that, so it never holds a buffer. A failed requeue ends
        // the run.
        if (xioctl(fd_, VIDIOC_QBUF, &buffer) < 0) return;
        if (!packet.bytes.empty()) handler_(std::move(packet));
    }
}
