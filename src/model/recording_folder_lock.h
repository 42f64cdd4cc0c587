// The hold on a recording folder while it is in use, so that two copies of the
// program never pull a recording from under each other: the first to open a
// folder holds it (an advisory lock on the folder itself, released with the
// descriptor when the holder closes or the process ends). The editor holds the
// folder it edits, and a copy that finds it held edits without saving; the
// library holds a folder while it renames or deletes it, and refuses to when
// another holds it. Main thread only.
#pragma once

#include <filesystem>
#include <string>

class RecordingFolderLock {
public:
    enum class State {
        held,         // this editor holds the folder
        heldByOther,  // another editor (in this or another process) holds it
        unavailable,  // the folder or its file system offers no lock: nothing is held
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
