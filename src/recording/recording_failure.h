// What the user is told when a recording's screen file could not be written to
// its end (most often because the disk filled up): the recording stops, the
// video up to the failure is kept when it holds any picture, and one sentence
// names the cause and how much was kept.
#pragma once

#include <filesystem>
#include <string>

// Whether a writer's error text is the system's "disk full" (no space left, or
// the user's quota used up), in this process's language.
bool isDiskFullMessage(const std::string& message);

// The length in seconds of the pictures `movie` holds once cut back to its last
// whole fragment; 0 when it holds none or cannot be read.
double keptVideoLength(const std::filesystem::path& movie);

// "m:ss", or "h:mm:ss" from an hour on; whole seconds, rounded down. A time that
// clockTime reads as zero shows "0:00".
std::string formatKeptLength(double seconds);

// The sentence for a recording in `folder` whose file failed with `reason`:
// with `keptSeconds` above 0 it says how much is kept, otherwise that nothing
// was recorded (the folder is then gone, so its parent is named; an empty
// folder leaves the reason as it stands).
std::string recordingFailureNotice(const std::string& reason, const std::filesystem::path& folder, double keptSeconds);
