/*
 * Turns a symbol name into a tinted image. The name is looked up in the embedded table, and its
 * SVG is rendered into a square of device pixels. For the semibold weight the rendering is
 * thickened. It is then filled with one colour that keeps the rendered coverage as alpha. Results
 * are cached by name, device size, colour and weight, so `paint`, `pixmap` and `icon` reuse the
 * same images. Drawing looks names up through a hash and logs each unknown name once; `has` and
 * `fileFor` scan the table and log nothing.
 */
#include "ui/icon.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <numbers>
#include <unordered_map>

#include <QCache>
#include <QHash>
#include <QLoggingCategory>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include "ui/icon_data.h"

namespace Icon {
namespace {

Q_LOGGING_CATEGORY(iconLog, "ostraval.ui.icon")

const icon_data::Entry* find(const QString& name) {
    // Built once on the first call from every table entry; if two entries share a symbol, the
    // later insert replaces the earlier one.
    static const QHash<QString, const icon_data::Entry*> byName = [] {
        QHash<QString, const icon_data::Entry*> h;
        for (std::size_t i = 0; i < icon_data::count(); ++i)
            h.insert(QString::fromLatin1(icon_data::entry(i).symbol), &icon_data::entry(i));
        return h;
    }();
    const auto it = byName.constFind(name);
    if (it != byName.constEnd()) return it.value();
    // Remembers names already warned about, so a name that is drawn on every repaint logs only its
    // first miss.
    static QSet<QString> reported;
    if (!reported.contains(name)) {
        reported.insert(name);
        qCWarning(iconLog) << "No icon named" << name;
    }
    return nullptr;
}

// The coverage of `image` grown outwards by `radius` pixels: each pixel takes the
// highest coverage found within that distance (sampled around the circle), so
// strokes thicken evenly and soft edges stay soft.
QImage thickened(const QImage& image, double radius) {
    const int w = image.width(), h = image.height();
    // Bilinear sample of the source alpha at a fractional point, reading 0 outside the image; e.g.
    // at (x + 0.5, y) it is the mean of the two horizontal neighbours.
    auto alphaAt = [&](double x, double y) {
        const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        auto at = [&](int px, int py) -> double {
            if (px < 0 || py < 0 || px >= w || py >= h) return 0;
            return qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(py))[px]);
        };
        return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
               (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
    };
    QImage result(image.size(), QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(result.scanLine(y));
        for (int x = 0; x < w; ++x) {
            double alpha = alphaAt(x, y);
            // Sixteen samples 22.5° apart on the circle of `radius`, plus the pixel itself; the
            // largest becomes the new coverage.
            for (int i = 0; i < 16; ++i) {
                const double angle = i * std::numbers::pi / 8;
                alpha = std::max(alpha, alphaAt(x + radius * std::cos(angle), y + radius * std::sin(angle)));
            }
            const int a = std::clamp(int(std::lround(alpha)), 0, 255);
            // Writes the coverage as premultiplied white of that alpha; only the alpha matters,
            // because the later SourceIn fill replaces the colour.
            line[x] = qRgba(a, a, a, a);
        }
    }
    return result;
}

// Renders the symbol into a device-pixel image and tints every drawn pixel with
// `colour`, keeping the SVG's coverage as alpha.
QImage render(const icon_data::Entry& entry, QSize devicePixels, const QColor& colour, Weight weight) {
    QImage image(devicePixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QSvgRenderer renderer(QByteArray::fromRawData(entry.svg, qsizetype(entry.svgSize)));
    if (!renderer.isValid()) return image;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // Fit the view box into the square, keeping its aspect.
    const QSizeF box = renderer.viewBoxF().size();
    // E.g. a 16×12 view box in a 28×28 image: scale min(1.75, 2.33) = 1.75, drawn 28×21, placed
    // 3.5 px down.
    const qreal scale = std::min(devicePixels.width() / box.width(), devicePixels.height() / box.height());
    const QSizeF drawn = box * scale;
    QRectF target((devicePixels.width() - drawn.width()) / 2, (devicePixels.height() - drawn.height()) / 2,
                  drawn.width(), drawn.height());
    if (entry.mirrored) {
        p.translate(devicePixels.width(), 0);
        p.scale(-1, 1);
    }
    renderer.render(&p, target);
    p.resetTransform();
    if (weight == Weight::semibold) {
        // The painter must release the image before it is replaced, then reopen on the thickened
        // copy. The grow radius is the shorter side over 56, e.g. 0.5 px for a 28 px icon.
        p.end();
        image = thickened(image, std::min(devicePixels.width(), devicePixels.height()) / 56.0);
        p.begin(&image);
    }
    // SourceIn keeps each pixel's existing alpha and takes the fill colour, so only what the SVG
    // drew is tinted; a translucent colour scales that alpha further.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(image.rect(), colour);
    return image;
}

struct Key {
    QString name;
    int width;
    int height;
    QRgb rgba;
    Weight weight;
    bool operator==(const Key&) const = default;
};

size_t qHash(const Key& k, size_t seed = 0) {
    return qHashMulti(seed, k.name, k.width, k.height, k.rgba, int(k.weight));
}

// The tinted images drawn so far (main thread: widgets paint there).
QCache<Key, QImage>& cache() {
    // Holds up to 512 images at the default cost of one each; the cache owns what is inserted and
    // evicts the least recently used.
    static QCache<Key, QImage> c(512);
    return c;
}

QImage tinted(const QString& name, QSize devicePixels, const QColor& colour, Weight weight) {
    const icon_data::Entry* entry = find(name);
    // An unknown name or a zero-sized request yields a null image, which every caller below treats
    // as nothing to draw.
    if (!entry || devicePixels.isEmpty()) return {};
    const Key key{name, devicePixels.width(), devicePixels.height(), colour.rgba(), weight};
    if (const QImage* hit = cache().object(key)) return *hit;
    QImage image = render(*entry, devicePixels, colour, weight);
    cache().insert(key, new QImage(image));
    return image;
}

}  // namespace

bool has(const QString& name) {
    for (std::size_t i = 0; i < icon_data::count(); ++i)
        if (name == QLatin1String(icon_data::entry(i).symbol)) return true;
    return false;
}

QStringList names() {
    QStringList list;
    for (std::size_t i = 0; i < icon_data::count(); ++i) list << QString::fromLatin1(icon_data::entry(i).symbol);
    return list;
}

QString fileFor(const QString& name) {
    for (std::size_t i = 0; i < icon_data::count(); ++i)
        if (name == QLatin1String(icon_data::entry(i).symbol)) return QString::fromLatin1(icon_data::entry(i).file);
    return {};
}

QString licenceText() { return QString::fromUtf8(icon_data::licence()); }

void paint(QPainter& painter, const QRectF& rect, const QString& name, const QColor& colour, Weight weight) {
    if (rect.isEmpty()) return;
    // Without a device the ratio falls back to 1. Worked: a 14×14 rect at ratio 2 asks for a 28×28
    // image, drawn back into the 14×14 square.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const qreal side = std::min(rect.width(), rect.height());
    const int px = std::max(1, int(std::lround(side * dpr)));
    const QImage image = tinted(name, QSize(px, px), colour, weight);
    if (image.isNull()) return;
    // The square of the shorter side, centred in `rect`, so a wide rect shows the icon in its
    // middle at the rect's height.
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.restore();
}

QPixmap pixmap(const QString& name, QSize size, const QColor& colour, qreal devicePixelRatio, Weight weight) {
    const QSize devicePixels(std::max(1, int(std::lround(size.width() * devicePixelRatio))),
                             std::max(1, int(std::lround(size.height() * devicePixelRatio))));
    const QImage image = tinted(name, devicePixels, colour, weight);
    if (image.isNull()) return {};
    QPixmap pm = QPixmap::fromImage(image);
    pm.setDevicePixelRatio(devicePixelRatio);
    return pm;
}

QIcon icon(const QString& name, const QColor& colour) {
    QIcon result;
    if (!find(name)) return result;
    for (int side : {16, 22, 32, 48, 64, 128}) result.addPixmap(pixmap(name, QSize(side, side), colour));
    return result;
}

}  // namespace Icon
