// The cameras of this machine: V4L2 nodes /dev/video* that can capture video
// (metadata and output nodes are left out), and the choice of the format a
// recording uses.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/camera/camera_frame_source.h"

struct CameraDevice {
    std::string path;  // "/dev/video0"
    std::string name;  // the driver's card name, e.g. "Integrated Camera"
};

// Capture-capable nodes in the order of their numbers.
std::vector<CameraDevice> listV4L2Cameras(const std::string& deviceFolder = "/dev");

// Whether the node opens for capture (its permission): false for a node the user
// may not read and write.
bool canOpenCamera(const std::string& path);

struct CameraFormatOption {
    CameraPixelFormat format = CameraPixelFormat::yuyv;
    int width = 0;
    int height = 0;

    bool operator==(const CameraFormatOption&) const = default;
};

// The recording's camera format: the size nearest 640 × 480 by pixel count (the
// larger one on a tie), uncompressed YUYV before Motion-JPEG at that size.
std::optional<CameraFormatOption> chooseCameraFormat(const std::vector<CameraFormatOption>& offered);
