// The recordings folder, ~/Documents/Ostraval: one sub-folder per recording plus the
// application settings file. Here its path is found and new recording folders are made.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

#include "support/result.h"

// The user's Documents folder (see userFolder in home_folder.h) followed by
// "Ostraval". Creates nothing; safe to call from any thread.
std::filesystem::path recordingsDirectory();

// Makes the folder of a new recording, "Recording_<yyyy-MM-dd_HH-mm-ss>" of the local
// time, under the recordings folder (creating missing parents). An existing folder is
// never reused: "_2", "_3", … are tried instead. The folder is created exclusively,
// readable only by the user (mode 0700), since it will hold the typed keys.
Result<std::filesystem::path, std::string> createRecordingDirectory();
// The same under a given parent folder and for a given time.
Result<std::filesystem::path, std::string> createRecordingDirectory(const std::filesystem::path& parent,
                                                                    std::chrono::system_clock::time_point now);

// Whether `name` is one createRecordingDirectory gives: "Recording_<yyyy-MM-dd_HH-mm-ss>",
// perhaps followed by "_<n>" for n from 2 up.
bool isRecordingDirectoryName(const std::string& name);
