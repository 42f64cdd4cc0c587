#include "app/library/recording_folders.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <QtConcurrent/QtConcurrentMap>

#include "app/library/recording_repair.h"
#include "model/date_time.h"
#include "model/model_log.h"
#include "model/recording_folder_layout.h"
#include "model/recording_folder_lock.h"
#include "model/recording_journal.h"
#include "model/recording_metadata.h"
#include "model/recordings_folder.h"
#include "model/temporary_file.h"
#include "platform/process/unique_fd.h"
#include "platform/worker_pool.h"
#include "support/regular_file.h"

namespace fs = std::filesystem;

namespace {

struct Candidate {
    fs::path folder;
    fs::path metadataPath;
    std::optional<RecordingMetadataCache::FileStamp> stamp;  // none: no readable metadata file
    std::optional<RecordingMetadataCache::Entry> known;      // from the cache or decoded now
};

std::optional<RecordingMetadataCache::FileStamp> stampOf(const fs::path& file) {
    struct stat info {};
    if (::stat(file.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return RecordingMetadataCache::FileStamp{info.st_dev, info.st_ino, info.st_size, info.st_mtim};
}

RecordingMetadataCache::Entry decodeMetadata(const Candidate& candidate) {
    RecordingMetadataCache::Entry entry;
    entry.stamp = *candidate.stamp;
    auto metadata = loadRecordingSummary(candidate.folder);
    if (metadata) {
        entry.decoded = true;
        entry.startDate = metadata->startDate;
        entry.duration = metadata->duration;
    }
    return entry;
}

std::string quoted(const fs::path& path) { return "\"" + path.filename().string() + "\""; }

std::string systemText(int error) { return std::strerror(error); }

bool isOneComponent(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}

// Opens the folder that holds `path`, so that the last component is only ever
// looked up relative to it.
Result<UniqueFd, int> openParent(const fs::path& path) {
    fs::path parent = path.parent_path();
    if (parent.empty()) parent = ".";
    UniqueFd fd(::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd.isValid()) return fail(errno);
    return fd;
}

// Empties the directory `name` inside `parentFd` and removes it. A sub-folder is
// entered only through openat(O_NOFOLLOW | O_DIRECTORY); whatever is not a real
// directory (a link, a file, a folder swapped for a link meanwhile) is unlinked.
// Returns 0 or the errno of the first failure.
int removeTreeAt(int parentFd, const char* name) {
    UniqueFd fd(::openat(parentFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid()) {
        const int error = errno;
        if (error == ELOOP || error == ENOTDIR) {
            return ::unlinkat(parentFd, name, 0) == 0 ? 0 : errno;
        }
        return error;
    }
    const int dirFd = ::dup(fd.get());
    if (dirFd < 0) return errno;
    DIR* dir = ::fdopendir(dirFd);
    if (!dir) {
        const int error = errno;
        ::close(dirFd);
        return error;
    }
    int failure = 0;
    while (true) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) failure = errno;
            break;
        }
        const char* child = entry->d_name;
        if (std::strcmp(child, ".") == 0 || std::strcmp(child, "..") == 0) continue;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(fd.get(), child, &info, AT_SYMLINK_NOFOLLOW) != 0) {
                failure = errno;
                break;
            }
            isDirectory = S_ISDIR(info.st_mode);
        }
        const int result =
            isDirectory ? removeTreeAt(fd.get(), child) : (::unlinkat(fd.get(), child, 0) == 0 ? 0 : errno);
        if (result != 0) {
            failure = result;
            break;
        }
    }
    ::closedir(dir);
    if (failure != 0) return failure;
    return ::unlinkat(parentFd, name, AT_REMOVEDIR) == 0 ? 0 : errno;
}

// Why a recording folder must not be moved or removed now: a recording or an
// editor holds it (the lock stays taken by the caller while it works on the
// folder, so none can start meanwhile). A running recording holds its journal
// besides. Empty when it may be.
std::string whyHeld(const fs::path& folder, const RecordingFolderLock& lock) {
    if (lock.state() != RecordingFolderLock::State::heldByOther) return "";
    return hasRunningRecordingJournal(folder) ? kRecordingRecordedElsewhere : kRecordingOpenElsewhere;
}

// A recording folder that Ostraval made beyond doubt, opened without following
// a link: its parent and the folder itself.
struct OwnFolder {
    UniqueFd parent;
    UniqueFd folder;
};

// Opens `folder` when Ostraval made it beyond doubt: a real folder (not a link)
// with a name createRecordingDirectory gives, this user's and closed to others.
// Only such a folder is written in or taken away; any other is left exactly as
// it is, and the error says why it is not taken for one of Ostraval's.
Result<OwnFolder, std::string> openOwnFolder(const fs::path& folder) {
    const std::string name = folder.filename().string();
    if (!isRecordingDirectoryName(name)) return fail("Ostraval does not name folders so");
    auto parent = openParent(folder);
    if (!parent) return fail(systemText(parent.error()));
    UniqueFd fd(::openat(parent->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.isValid())
        return fail(errno == ELOOP || errno == ENOTDIR ? "it is a link, not a folder" : systemText(errno));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail(systemText(errno));
    if (info.st_uid != ::geteuid() || (info.st_mode & 077) != 0) return fail("others may use the folder");
    return OwnFolder{std::move(parent.value()), std::move(fd)};
}

// Beside the journal of a recording of Ostraval's own that could not be mended:
// why, as last reported, so that the next start does not report it again.
constexpr const char* kRepairFailedFileName = ".repair-failed";
constexpr std::int64_t kRepairFailedMaxBytes = 64 * 1024;

std::string reportedRepairFailure(const fs::path& folder) {
    auto file = openRegularFile(folder / kRepairFailedFileName, kRepairFailedMaxBytes);
    if (!file) return {};
    std::string text(static_cast<size_t>(file->size()), '\0');
    const ssize_t got = ::pread(file->fd(), text.data(), text.size(), 0);
    text.resize(got > 0 ? static_cast<size_t>(got) : 0);
    return text;
}

// Written in place (never through a link). A folder that cannot take it (one
// this user may not write) keeps no reason: the run's memory stands in.
void rememberRepairFailure(int folderFd, const std::string& reason) {
    UniqueFd fd(::openat(folderFd, kRepairFailedFileName, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd.isValid()) return;
    if (::write(fd.get(), reason.data(), reason.size()) != static_cast<ssize_t>(reason.size())) {
        ::unlinkat(folderFd, kRepairFailedFileName, 0);  // a cut reason would only differ
    }
}

// The reasons said in this run, by folder: its path and identity (device and
// inode, through a link), so that a folder put in another's place is new.
// Folders that keep no reason beside them (any not made by Ostraval, and those
// it may not write) are named once per run this way; nothing of theirs changes.
class SaidReasons {
public:
    // True, and the reason kept, unless `reason` is what was said last of this folder.
    bool isNew(const fs::path& folder, const std::string& reason) {
        struct stat info {};
        if (::stat(folder.c_str(), &info) != 0) info = {};  // gone meanwhile: known by its path alone
        const Key key{folder.string(), info.st_dev, info.st_ino};
        const std::lock_guard hold(mutex_);
        auto [place, added] = said_.try_emplace(key, reason);
        if (added) return true;
        if (place->second == reason) return false;
        place->second = reason;
        return true;
    }

private:
    using Key = std::tuple<std::string, dev_t, ino_t>;
    std::mutex mutex_;
    std::map<Key, std::string> said_;
};

SaidReasons& saidReasons() {
    static SaidReasons reasons;
    return reasons;
}

// Says `message` unless this folder's reason to stay is `reason` already: said
// in this run, or kept beside the journal of a folder of Ostraval's own (which
// then keeps the new reason).
void warnOncePerReason(const fs::path& folder, const std::string& reason, const std::string& message) {
    if (!saidReasons().isNew(folder, reason)) return;
    auto own = openOwnFolder(folder);
    if (own && reportedRepairFailure(folder) == reason) return;
    qCWarning(lcModel, "Ostraval: %s", message.c_str());
    if (own) rememberRepairFailure(own->folder.get(), reason);
}

// A recording whose process died before it could finish gets its metadata back
// from its journal; one that cannot be mended is listed as it is. Its failure is
// reported once (warnOncePerReason); a new reason is reported again. Mending
// writes the metadata and cuts the movies, so it happens only in a folder that
// Ostraval made beyond doubt (openOwnFolder); any other is listed as it is.
void mendUnfinishedRecording(const fs::path& folder) {
    if (!hasAbandonedRecordingJournal(folder)) return;
    if (auto own = openOwnFolder(folder); !own) {
        warnOncePerReason(folder, own.error(),
                          "left the unfinished recording " + folder.string() + " as it is: " + own.error());
        return;
    }
    auto repaired = repairRecordingFolder(folder);
    if (!repaired) {
        warnOncePerReason(folder, repaired.error(),
                          "could not repair the unfinished recording " + folder.string() + ": " + repaired.error());
        return;
    }
    if (*repaired == RecordingRepairOutcome::repaired) {
        // The reason kept from an earlier failure goes; a folder that holds none is fine as it is.
        if (auto own = openOwnFolder(folder)) (void)::unlinkat(own->folder.get(), kRepairFailedFileName, 0);
        qCWarning(lcModel, "Ostraval: repaired the unfinished recording %s", folder.c_str());
    }
}

// Takes away the folder of a recording that ended before its first frame (its
// process died between making the folder and writing the screen movie), when
// Ostraval made it beyond doubt (openOwnFolder) and it holds nothing but an empty
// journal that no recording holds (and a reason reported earlier), both
// unchanged for TemporaryFile::kQuietBeforeStale: on a network file system a
// recording starting on another machine holds a lock this one cannot see. True
// when it went; false when there is nothing to take away (no journal left over,
// the folder in use or changed lately); the reason it stays otherwise.
Result<bool, std::string> removeUnstartedRecording(const fs::path& folder) {
    if (!hasAbandonedRecordingJournal(folder)) return false;
    const std::string left = "it holds no screen movie and is left as it is: ";
    // Held while it is looked at and removed, so that no other copy starts using it.
    const RecordingFolderLock lock(folder);
    if (lock.state() == RecordingFolderLock::State::heldByOther) return false;
    auto own = openOwnFolder(folder);
    if (!own) return fail(left + own.error());
    const int fd = own->folder.get();
    std::vector<std::string> names;
    {
        const int dirFd = ::dup(fd);
        if (dirFd < 0) return fail(left + systemText(errno));
        DIR* dir = ::fdopendir(dirFd);
        if (!dir) {
            const int error = errno;
            ::close(dirFd);
            return fail(left + systemText(error));
        }
        errno = 0;
        while (const dirent* entry = ::readdir(dir)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names.emplace_back(entry->d_name);
            }
        }
        const int error = errno;
        ::closedir(dir);
        if (error != 0) return fail(left + systemText(error));
    }
    for (const std::string& entry : names) {
        if (entry != kRecordingJournalFileName && entry != kRepairFailedFileName) {
            return fail(left + "it holds other files");
        }
    }
    struct stat journal {};
    if (::fstatat(fd, kRecordingJournalFileName, &journal, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(left + systemText(errno));
    }
    if (!S_ISREG(journal.st_mode) || journal.st_uid != ::geteuid() || journal.st_size != 0) {
        return fail(left + "its journal is not an empty file of this user");
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0) return fail(left + systemText(errno));
    if (TemporaryFile::isWithinQuietTime(journal) || TemporaryFile::isWithinQuietTime(info)) return false;
    for (const std::string& entry : names) {
        if (::unlinkat(fd, entry.c_str(), 0) != 0) return fail(left + systemText(errno));
    }
    // Anything put there meanwhile keeps the folder.
    const std::string name = folder.filename().string();
    if (::unlinkat(own->parent.get(), name.c_str(), AT_REMOVEDIR) != 0) return fail(left + systemText(errno));
    return true;
}

// A recording folder without a screen movie is not listed; one that a recording
// left before its first frame is taken away, or its reason to stay reported once
// (as a failed repair is).
void takeAwayUnstartedRecording(const fs::path& folder) {
    auto removed = removeUnstartedRecording(folder);
    if (!removed) {
        warnOncePerReason(folder, removed.error(),
                          "the unfinished recording " + folder.string() +
                              " ended before its first frame: " + removed.error());
        return;
    }
    if (*removed) {
        qCWarning(lcModel, "Ostraval: removed the folder %s of a recording that ended before its first frame",
                  folder.c_str());
    }
}

}  // namespace

std::vector<ListedRecording> listRecordingFolders(const fs::path& folder, RecordingMetadataCache* cache) {
    std::error_code error;
    if (!fs::exists(folder, error)) {
        if (cache) cache->entries.clear();
        return {};
    }
    std::vector<Candidate> candidates;
    fs::directory_iterator it(folder, error);
    if (error) {
        if (cache) cache->entries.clear();
        return {};
    }
    for (; it != fs::directory_iterator(); it.increment(error)) {
        if (error) {
            if (cache) cache->entries.clear();
            return {};
        }
        const fs::path& path = it->path();
        const std::string name = path.filename().string();
        if (name.empty() || name[0] == '.') continue;
        std::error_code ignored;
        if (!fs::is_directory(path, ignored)) continue;  // follows links
        // Only a movie that is a regular file (or a link to one) makes a recording:
        // a FIFO or a device under that name would block whoever opened it.
        struct stat video {};
        if (::stat((path / kRecordingVideoFileName).c_str(), &video) != 0 || !S_ISREG(video.st_mode)) {
            takeAwayUnstartedRecording(path);
            continue;
        }
        Candidate candidate{path, path / kRecordingMetadataFileName, std::nullopt, std::nullopt};
        candidate.stamp = stampOf(candidate.metadataPath);
        if (!candidate.stamp) {
            mendUnfinishedRecording(path);
            candidate.stamp = stampOf(candidate.metadataPath);
        }
        if (candidate.stamp && cache) {
            auto found = cache->entries.find(candidate.metadataPath.string());
            if (found != cache->entries.end() && found->second.stamp == *candidate.stamp) {
                candidate.known = found->second;
            }
        }
        candidates.push_back(std::move(candidate));
    }

    // Decode what the cache did not know, on the pool; this thread waits (and helps).
    std::vector<Candidate*> toDecode;
    for (Candidate& candidate : candidates) {
        if (candidate.stamp && !candidate.known) toDecode.push_back(&candidate);
    }
    if (toDecode.size() == 1) {
        toDecode.front()->known = decodeMetadata(*toDecode.front());
    } else if (!toDecode.empty()) {
        QtConcurrent::blockingMap(&workerPool(), toDecode,
                                  [](Candidate* candidate) { candidate->known = decodeMetadata(*candidate); });
    }

    std::vector<ListedRecording> listed;
    listed.reserve(candidates.size());
    if (cache) cache->entries.clear();
    for (const Candidate& candidate : candidates) {
        ListedRecording item{candidate.folder, referenceDateNow(), 0};
        if (candidate.known) {
            if (candidate.known->decoded) {
                item.date = candidate.known->startDate;
                item.duration = candidate.known->duration;
            }
            if (cache) cache->entries[candidate.metadataPath.string()] = *candidate.known;
        }
        listed.push_back(std::move(item));
    }
    std::stable_sort(listed.begin(), listed.end(),
                     [](const ListedRecording& a, const ListedRecording& b) { return a.date > b.date; });
    return listed;
}

Result<void, std::string> removeRecordingFolder(const fs::path& folder) {
    const std::string name = folder.filename().string();
    const std::string what = quoted(folder) + " could not be removed: ";
    if (!isOneComponent(name)) return fail(what + "not a folder name");
    const RecordingFolderLock lock(folder);
    if (std::string held = whyHeld(folder, lock); !held.empty()) return fail(what + held);
    auto parent = openParent(folder);
    if (!parent) return fail(what + systemText(parent.error()));
    struct stat info {};
    if (::fstatat(parent->get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
        return fail(what + systemText(errno));
    }
    int result = 0;
    if (S_ISDIR(info.st_mode)) {
        result = removeTreeAt(parent->get(), name.c_str());
    } else if (::unlinkat(parent->get(), name.c_str(), 0) != 0) {  // a link to a folder: the link goes
        result = errno;
    }
    if (result != 0) return fail(what + systemText(result));
    return {};
}

Result<void, std::string> renameRecordingFolder(const fs::path& folder, const std::string& newName) {
    const std::string what = quoted(folder) + " could not be renamed to \"" + newName + "\": ";
    const std::string oldName = folder.filename().string();
    if (!isOneComponent(newName)) return fail(what + "the name must be one folder name");
    if (!isOneComponent(oldName)) return fail(what + "not a folder name");
    const RecordingFolderLock lock(folder);
    if (std::string held = whyHeld(folder, lock); !held.empty()) return fail(what + held);
    auto parent = openParent(folder);
    if (!parent) return fail(what + systemText(parent.error()));
    const int dirFd = parent->get();
    if (::renameat2(dirFd, oldName.c_str(), dirFd, newName.c_str(), RENAME_NOREPLACE) == 0) return {};
    const int error = errno;
    if (error != EINVAL && error != ENOSYS && error != EOPNOTSUPP) return fail(what + systemText(error));
    // The file system cannot refuse to replace by itself: look first, then move.
    struct stat info {};
    if (::fstatat(dirFd, newName.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) return fail(what + systemText(EEXIST));
    if (errno != ENOENT) return fail(what + systemText(errno));
    if (::renameat(dirFd, oldName.c_str(), dirFd, newName.c_str()) != 0) return fail(what + systemText(errno));
    return {};
}
