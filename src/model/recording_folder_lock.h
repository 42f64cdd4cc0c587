// The hold on a recording folder while it is in use, so that two copies of the
// program never pull a recording from under each other: the first to open a
// folder holds it (an advisory lock on the folder itself, released with the
// descriptor when the holder closes or the process ends, however it ends). A
// recording holds its folder from the moment the folder is made until its files
// are written, and hands it over to the editor that then opens it; the editor
// holds the folder it edits, and a copy that finds it held edits without saving;
// the library holds a folder while it renames or deletes it, and refuses to when
// another holds it. Each lock is used by one thread at a time.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

class RecordingFolderLock {
public:
    enum class State {
        held,         // this lock holds the folder
        heldByOther,  // another lock (in this or another process) holds it
        unavailable,  // the folder or its file system offers no lock: nothing is held
    };

    // Lends a held lock to the next RecordingFolderLock made for the same folder in
    // this process while the HandOver lives: that one holds the folder from then on,
    // with no moment between the two in which another process could take it. A lock
    // that none takes is released when the HandOver ends.
    class HandOver {
    public:
        explicit HandOver(std::unique_ptr<RecordingFolderLock> lock);
        ~HandOver();
        HandOver(const HandOver&) = delete;
        HandOver& operator=(const HandOver&) = delete;

    private:
        bool lent_ = false;  // whether a held lock was lent (it may have been taken since)
    };

    explicit RecordingFolderLock(const std::filesystem::path& folder);
    ~RecordingFolderLock();
    RecordingFolderLock(const RecordingFolderLock&) = delete;
    RecordingFolderLock& operator=(const RecordingFolderLock&) = delete;

    State state() const { return state_; }
    // Why the lock is unavailable (the system's words); empty otherwise.
    const std::string& error() const { return error_; }

private:
    int fd_ = -1;
    State state_ = State::unavailable;
    std::string error_;
};
