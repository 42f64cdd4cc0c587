// The recordings folder as the library sees it: which sub-folders are recordings
// (listing with their start dates and lengths), and removing or renaming one of
// them. Plain file-system functions of a given folder, so tests use a temporary one;
// the application's library calls them with recordingsDirectory().
#pragma once

#include <sys/types.h>

#include <ctime>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "support/result.h"

// One listed recording folder. `date` is the recording's start in seconds since
// 2001-01-01 UTC, or the moment of the listing when its metadata.json is missing
// or unreadable; `duration` is then 0.
struct ListedRecording {
    std::filesystem::path url;
    double date = 0;
    double duration = 0;

    bool operator==(const ListedRecording&) const = default;
};

// What the last listing read from each metadata.json, so that an unchanged file
// (same device, inode, size and modification time) is not decoded again.
class RecordingMetadataCache {
public:
    struct FileStamp {
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        timespec modified{};
        bool operator==(const FileStamp& o) const {
            return device == o.device && inode == o.inode && size == o.size && modified.tv_sec == o.modified.tv_sec &&
                   modified.tv_nsec == o.modified.tv_nsec;
        }
    };
    struct Entry {
        FileStamp stamp;
        bool decoded = false;  // false: the file could not be read or decoded
        double startDate = 0;
        double duration = 0;
    };

    std::unordered_map<std::string, Entry> entries;  // keyed by the metadata file's path
};

// Lists the direct, non-hidden sub-folders of `folder` (links to folders count)
// that hold a "video.mov" that is a regular file (a link to one counts), newest first (a stable sort on the date). A
// missing or unreadable folder gives an empty list and creates nothing. Metadata files not in `cache` (or changed
// since) are decoded on Qt's thread pool while this waits; the cache is then left holding exactly the files of this
// listing. A folder that an unfinished recording left is mended, or taken away when it holds nothing but a long
// quiet empty journal; why one stays is said once a run on stderr, and kept beside its journal only in a folder
// that Ostraval made beyond doubt (nothing is written into any other).
std::vector<ListedRecording> listRecordingFolders(const std::filesystem::path& folder,
                                                  RecordingMetadataCache* cache = nullptr);

// Why removing or renaming a recording folder is refused while an editor (of
// another copy of the program) has it open.
inline constexpr const char* kRecordingOpenElsewhere = "the recording is open in another copy of Ostraval";
// Why removing or renaming a recording folder is refused while a recording (of
// another copy of the program) is writing it.
inline constexpr const char* kRecordingRecordedElsewhere =
    "the recording is being recorded in another copy of Ostraval";

// Removes a recording folder with everything in it, never leaving it: the walk
// opens each sub-folder relative to its parent without following links, and
// unlinks links (also when `folder` itself is one) instead of entering them.
// The error names the folder and carries the system's reason. A folder that a
// recording or an editor holds (RecordingFolderLock) is left whole, with
// kRecordingRecordedElsewhere or kRecordingOpenElsewhere as the reason.
Result<void, std::string> removeRecordingFolder(const std::filesystem::path& folder);

// Moves a recording folder to a sibling called `newName`, never replacing
// anything that exists there. `newName` must be one path component: not empty,
// not "." or "..", without "/" or NUL. A folder that a recording or an editor
// holds stays where it is, with kRecordingRecordedElsewhere or
// kRecordingOpenElsewhere as the reason.
Result<void, std::string> renameRecordingFolder(const std::filesystem::path& folder, const std::string& newName);
