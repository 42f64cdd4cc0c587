// ThumbnailLoader: the library screen's cache of card pictures, keyed by the
// recording folder, and the run that fills it: one frame at a time in list
// order on a thread of its own, stored on the main thread. Owned by the screen's
// view model; leaving the screen stops the run and the decode in flight finishes
// on its own (it holds nothing of the screen) with its result thrown away.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QImage>
#include <QObject>

class ThumbnailLoader : public QObject {
    Q_OBJECT
public:
    // Makes one picture for a folder; a null image means none. Runs on a pool thread.
    using Generator = std::function<QImage(const std::filesystem::path&)>;

    explicit ThumbnailLoader(QObject* parent = nullptr);
    ThumbnailLoader(Generator generator, QObject* parent = nullptr);
    ~ThumbnailLoader() override;

    // Pictures are kept at most this many device pixels high (all a card shows);
    // 0 keeps them as made.
    void setMaxHeight(int pixels) { maxHeight_ = pixels; }

    // Starts a run over `folders` in order, making the pictures not cached yet. A run
    // already under way continues with this list instead. `folders` is also the list
    // of folders currently shown: a picture that arrives for another is dropped.
    void loadThumbnails(const std::vector<std::filesystem::path>& folders);
    // The folders shown changed (a reload): drops the pictures of folders not listed.
    void keepOnly(const std::vector<std::filesystem::path>& folders);
    void remove(const std::filesystem::path& folder);

    // The cached picture of a folder, or null when there is none.
    const QImage* thumbnail(const std::filesystem::path& folder) const;
    int count() const { return int(cache_.size()); }
    bool isRunning() const { return inFlight_; }

signals:
    // A picture was stored (or dropped) for this folder.
    void thumbnailChanged(const QString& folder);
    // The run went through its list.
    void runFinished();

private:
    void startNext();
    void finishOne(QImage image);
    void setListed(const std::vector<std::filesystem::path>& folders);

    Generator generator_;
    int maxHeight_ = 0;
    std::unordered_map<std::string, QImage> cache_;
    std::unordered_set<std::string> listed_;
    std::vector<std::filesystem::path> queue_;  // what the run has still to look at, in order
    std::size_t next_ = 0;
    bool inFlight_ = false;  // a picture is being made
    std::string inFlightFolder_;
    bool madeAny_ = false;  // a picture was made since the last run ended
};
