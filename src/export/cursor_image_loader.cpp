#include "export/cursor_image_loader.h"

#include <QImageReader>
#include <QString>

#include "export/placed_image.h"
#include "model/cursor_event.h"

std::vector<QImage> loadCursorImages(const std::filesystem::path& folder, size_t count) {
    std::vector<QImage> images;
    images.reserve(count);
    for (size_t i = 0; i < count; ++i) {
        const std::filesystem::path file = folder / cursorImageFileName(static_cast<int>(i));
        QImageReader reader(QString::fromStdString(file.string()), "png");
        // A cursor image is small; a file that claims to be huge is not drawn.
        const QSize size = reader.size();
        QImage image;
        if (size.isValid() && size.width() <= CursorImageInfo::kMaxDrawableSide &&
            size.height() <= CursorImageInfo::kMaxDrawableSide) {
            image = reader.read();
        }
        images.push_back(image.isNull() ? QImage() : image.convertToFormat(kCompositeFormat));
    }
    return images;
}
