#include "export/cursor_image_loader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>

#include "export/export_log.h"
#include "export/placed_image.h"
#include "model/cursor_event.h"
#include "model/file_io.h"
#include "model/recording_folder_layout.h"

std::vector<QImage> loadCursorImages(const std::filesystem::path& folder, size_t count) {
    std::vector<QImage> images;
    images.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::filesystem::path file = folder / cursorImageFileName(static_cast<int>(i));
        QImage image;
        // Only a regular file of a cursor image's size is read; a FIFO or device
        // under the name would block, a link to /dev/zero never end.
        std::error_code missing;
        if (std::filesystem::exists(file, missing)) {
            if (auto bytes = readWholeFile(file, kMaxCursorImageFileBytes)) {
                QByteArray data = QByteArray::fromStdString(*bytes);
                QBuffer buffer(&data);
                buffer.open(QIODevice::ReadOnly);
                QImageReader reader(&buffer, "png");
                // A cursor image is small; a file that claims to be huge is not drawn.
                const QSize size = reader.size();
                if (size.isValid() && size.width() <= CursorImageInfo::kMaxDrawableSide &&
                    size.height() <= CursorImageInfo::kMaxDrawableSide) {
                    image = reader.read();
                }
            } else {
                qCWarning(lcExport, "Ostraval: cursor image not read: %s", bytes.error().c_str());
            }
        }
        images.push_back(image.isNull() ? QImage() : image.convertToFormat(kCompositeFormat));
    }
    return images;
}
