// Finding and starting the keystroke helper, ZumiKeys. The application and the
// helper sit in the same folder (build tree: build/bin; install tree: the helper
// in libexec/ostraval beside bin). Shared by the Input Monitoring probe and the
// cursor tracker.
#pragma once

#include "platform/process/child_process.h"
#include "recording/helper_output_reader.h"
#include "support/result.h"

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

// The helper beside the running executable (from /proc/self/exe, never from PATH
// or the working directory), or none when no executable file is there.
std::optional<std::string> helperExecutablePath();
// The same rule for an executable at `executable`.
std::optional<std::string> helperExecutablePathFor(const std::filesystem::path& executable);

struct KeystrokeHelperProcess {
    ChildProcess process;
    std::unique_ptr<HelperOutputReader> reader;
};

// Starts the helper at `path` with its standard output on a pipe, read on the main
// thread through `onLine`. Fails with the system's message when the pipe or the
// start fails; every descriptor opened on the way is then closed.
Result<KeystrokeHelperProcess, std::string> spawnKeystrokeHelper(const std::string& path,
                                                                 HelperOutputReader::LineHandler onLine);
