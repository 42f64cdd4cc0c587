// The editor's hold on the recording folder it edits, so that two copies of the
// program never write their projects over each other: the first copy to open a
// folder holds it (an advisory lock on the folder itself, released with the
// descriptor when the editor closes or the process ends), and a copy that finds
// it held edits without saving. Main thread only.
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
