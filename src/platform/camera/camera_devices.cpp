/*
 * Finds V4L2 capture nodes and picks a capture format. listV4L2Cameras gathers folder entries
 * named "video" plus a suffix and sorts them by number. It keeps those whose capability query
 * reports both video capture and streaming, and records the card name. canOpenCamera only tests
 * that the node opens read-write.
 */
#include "platform/camera/camera_devices.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {

bool isCaptureNode(const std::string& path, std::string& name) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    v4l2_capability caps{};
    const bool ok = ioctl(fd, VIDIOC_QUERYCAP, &caps) == 0;
    ::close(fd);
    if (!ok) return false;
    // With V4L2_CAP_DEVICE_CAPS set, device_caps describes this node alone, while capabilities
    // covers the whole device and would let its metadata nodes pass.
    const uint32_t nodeCaps = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
    if (!(nodeCaps & V4L2_CAP_VIDEO_CAPTURE) || !(nodeCaps & V4L2_CAP_STREAMING)) return false;
    name = reinterpret_cast<const char*>(caps.card);
    return true;
}

// atoi stops at the first non-digit, so "video10" gives 10 and sorts after "video2", unlike string
// order; a non-numeric suffix gives 0.
int nodeNumber(const std::string& fileName) { return std::atoi(fileName.c_str() + 5); }  // after "video"

}  // namespace

std::vector<CameraDevice> listV4L2Cameras(const std::string& deviceFolder) {
    std::vector<std::string> nodes;
    std::error_code error;
    // With the error_code overload, a missing or unreadable folder yields no entries instead of
    // throwing.
    for (const auto& entry : std::filesystem::directory_iterator(deviceFolder, error)) {
        const std::string fileName = entry.path().filename().string();
        if (fileName.rfind("video", 0) == 0 && fileName.size() > 5) nodes.push_back(fileName);
    }
    std::sort(nodes.begin(), nodes.end(),
              [](const std::string& a, const std::string& b) { return nodeNumber(a) < nodeNumber(b); });
    std::vector<CameraDevice> cameras;
    for (const std::string& fileName : nodes) {
        CameraDevice device;
        device.path = deviceFolder + "/" + fileName;
        if (isCaptureNode(device.path, device.name)) cameras.push_back(device);
    }
    return cameras;
}

bool canOpenCamera(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

std::optional<CameraFormatOption> chooseCameraFormat(const std::vector<CameraFormatOption>& offered) {
    constexpr long long target = 640LL * 480LL;
    std::optional<CameraFormatOption> best;
    auto better = [&](const CameraFormatOption& a, const CameraFormatOption& b) {
        const long long areaA = static_cast<long long>(a.width) * a.height;
        const long long areaB = static_cast<long long>(b.width) * b.height;
        const long long distanceA = std::llabs(areaA - target);
        const long long distanceB = std::llabs(areaB - target);
        // Example against 307200 pixels: 640 × 360 (distance 76800) beats 800 × 600 (distance
        // 172800). Equal distances prefer the larger area, then YUYV.
        if (distanceA != distanceB) return distanceA < distanceB;
        if (areaA != areaB) return areaA > areaB;
        return a.format == CameraPixelFormat::yuyv && b.format != CameraPixelFormat::yuyv;
    };
    for (const CameraFormatOption& option : offered) {
        if (option.width <= 0 || option.height <= 0) continue;
        // better is strict, so the first of equally good options is kept.
        if (!best || better(option, *best)) best = option;
    }
    return best;
}
