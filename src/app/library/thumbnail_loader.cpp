#include "app/library/thumbnail_loader.h"

#include <malloc.h>

#include <QFile>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include "app/library/thumbnail_generator.h"
#include "platform/background_answer.h"

namespace fs = std::filesystem;

namespace {
QString displayKey(const std::string& folder) { return QFile::decodeName(QByteArray::fromStdString(folder)); }

// Pictures are made one at a time anyway, so all of them on one thread that stays:
// a fresh decoder then finds the memory its predecessor freed still mapped in that
// thread's malloc arena instead of faulting in new pages (most of a picture's cost),
// and the cached pictures made there share one arena instead of one per pool thread.
// Joined at exit, after the picture in flight (if any).
class ThumbnailThread : public QThreadPool {
public:
    ThumbnailThread() {
        setMaxThreadCount(1);
        setExpiryTimeout(-1);
    }
};
Q_GLOBAL_STATIC(ThumbnailThread, thumbnailThread)
}  // namespace

ThumbnailLoader::ThumbnailLoader(QObject* parent) : ThumbnailLoader(generateThumbnail, parent) {}

ThumbnailLoader::ThumbnailLoader(Generator generator, QObject* parent)
    : QObject(parent), generator_(std::move(generator)) {}

// The picture in flight goes on on its thread with its own copies; nobody waits
// for it, and its answer goes with this loader.
ThumbnailLoader::~ThumbnailLoader() = default;

void ThumbnailLoader::setListed(const std::vector<fs::path>& folders) {
    listed_.clear();
    for (const fs::path& folder : folders) listed_.insert(folder.string());
}

void ThumbnailLoader::loadThumbnails(const std::vector<fs::path>& folders) {
    setListed(folders);
    queue_ = folders;
    next_ = 0;
    if (!inFlight_) startNext();
}

void ThumbnailLoader::keepOnly(const std::vector<fs::path>& folders) {
    setListed(folders);
    for (auto it = cache_.begin(); it != cache_.end();) {
        if (!listed_.count(it->first)) {
            const std::string gone = it->first;
            it = cache_.erase(it);
            emit thumbnailChanged(displayKey(gone));
        } else {
            ++it;
        }
    }
}

void ThumbnailLoader::remove(const fs::path& folder) {
    if (cache_.erase(folder.string()) > 0) emit thumbnailChanged(displayKey(folder.string()));
}

const QImage* ThumbnailLoader::thumbnail(const fs::path& folder) const {
    auto found = cache_.find(folder.string());
    return found == cache_.end() ? nullptr : &found->second;
}

void ThumbnailLoader::startNext() {
    while (next_ < queue_.size() && cache_.count(queue_[next_].string())) ++next_;
    if (next_ >= queue_.size()) {
        queue_.clear();
        next_ = 0;
        if (madeAny_) {
            // The decoders' memory, freed on the picture thread, stays with its malloc
            // arena; give it back now that the run is over.
            madeAny_ = false;
#ifdef __GLIBC__
            ::malloc_trim(0);
#endif
        }
        emit runFinished();
        return;
    }
    const fs::path folder = queue_[next_++];
    inFlightFolder_ = folder.string();
    inFlight_ = true;
    // The task holds copies only: it may outlive this loader.
    QThreadPool* thread = thumbnailThread();
    const QFuture<QImage> made = QtConcurrent::run(thread, [generator = generator_, folder, maxHeight = maxHeight_]() {
        QImage image = generator(folder);
        if (!image.isNull() && maxHeight > 0 && image.height() > maxHeight) {
            image = image.scaledToHeight(maxHeight, Qt::SmoothTransformation);
        }
        return image;
    });
    whenFinished(this, made, [this, made] { finishOne(made.resultCount() > 0 ? made.result() : QImage()); });
}

void ThumbnailLoader::finishOne(QImage image) {
    inFlight_ = false;
    const std::string folder = std::move(inFlightFolder_);
    madeAny_ = true;
    if (!image.isNull() && listed_.count(folder)) {
        cache_[folder] = std::move(image);
        emit thumbnailChanged(displayKey(folder));
    }
    startNext();
}
