#include "app/library/thumbnail_generator.h"

#include <algorithm>
#include <cmath>

#include <QTransform>

#include "model/recording_folder_layout.h"
#include "platform/media/media_reader.h"

namespace fs = std::filesystem;

namespace {

// A fresh reader per attempt: a reader that met a failure keeps reporting it.
QImage frameOf(const fs::path& video, double seconds) {
    // Local QuickTime files only, as by default. A fresh decoder for one frame costs
    // mostly the memory it touches: one decoder thread (a frame-threaded decoder
    // starts a thread per core, each with its own pictures, and decodes that many
    // frames past the seek before its first is out), pictures on huge pages. The
    // frame is the same; in a stream with a short run of damaged packets the one
    // thread skips them as the reader's rule says (the picture before stands in),
    // where frame threads fail when the stream drains.
    MediaReaderOptions options;
    options.recordingFileOnly = true;
    options.decoderThreads = 1;
    options.decodeOnHugePages = true;
    auto opened = MediaReader::open(video, options);
    if (!opened) return {};
    MediaReader& reader = **opened;
    const int width = reader.videoWidth();
    const int height = reader.videoHeight();
    if (!reader.hasVideo() || width <= 0 || height <= 0) return {};
    // The box is square, so fitting before or after the turn gives the same size.
    const double scale = std::min(1.0, double(kThumbnailMaxSide) / std::max(width, height));
    const int fittedWidth = std::max(1, int(std::lround(width * scale)));
    const int fittedHeight = std::max(1, int(std::lround(height * scale)));
    std::optional<DecodedVideoFrame> frame;
    if (seconds > 0) {
        auto found = reader.frameAt(seconds, fittedWidth, fittedHeight, PixelFormat::bgra);
        if (found) frame = std::move(*found);
    } else {
        // Time zero is the first frame: read it without seeking, so a damaged
        // stream further on cannot spoil it.
        frame = reader.readVideoFrame(fittedWidth, fittedHeight, PixelFormat::bgra);
    }
    if (!frame) return {};
    QImage image = frame->frame.wrapAsOpaqueImage().copy();  // owns its pixels past the reader
    const int rotation = reader.videoRotationDegrees();
    if (rotation != 0 && !image.isNull()) image = image.transformed(QTransform().rotate(rotation));
    return image;
}

}  // namespace

QImage generateThumbnail(const fs::path& folder) {
    const fs::path video = folder / kRecordingVideoFileName;
    QImage image = frameOf(video, 0.5);
    if (image.isNull()) image = frameOf(video, 0.0);
    return image;
}
