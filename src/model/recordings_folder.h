// The recordings folder, ~/Documents/Ostraval: one sub-folder per recording plus the
// application settings file. Here its path is found and new recording folders are made.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "support/result.h"

// The user's Documents folder (as Qt reports it) followed by "Ostraval"; inside the
// home folder, on the bytes of HOME as they are. With HOME unset or empty, the
// Documents folder in the home the password database names. Creates nothing; safe
// to call from any thread.
std::filesystem::path recordingsDirectory();

// Makes the folder of a new recording, "Recording_<yyyy-MM-dd_HH-mm-ss>" of the local
// time, under the recordings folder (creating missing parents). An existing folder is
// never reused: "_2", "_3", … are tried instead. The folder is created exclusively,
// readable only by the user (mode 0700), since it will hold the typed keys.
Result<std::filesystem::path, std::string> createRecordingDirectory();
// The same under a given parent folder and for a given time.
Result<std::filesystem::path, std::string> createRecordingDirectory(const std::filesystem::path& parent,
                                                                    std::chrono::system_clock::time_point now);
