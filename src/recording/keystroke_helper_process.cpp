/*
 * Finds the executable helper beside the running program and starts it with its output piped to a
 * line reader. helperExecutablePath resolves the program's own path, helperExecutablePathFor
 * checks the candidates, and spawnKeystrokeHelper takes the path chosen.
 */
#include "recording/keystroke_helper_process.h"

#include <unistd.h>

#include <system_error>

std::optional<std::string> helperExecutablePathFor(const std::filesystem::path& executable) {
    const std::filesystem::path folder = executable.parent_path();
    // The candidates are tried in order: /opt/x/bin/app gives /opt/x/bin/ZumiKeys, then
    // /opt/x/libexec/ostraval/ZumiKeys.
    for (const std::filesystem::path& candidate :
         {folder / "ZumiKeys", folder.parent_path() / "libexec" / "ostraval" / "ZumiKeys"}) {
        std::error_code error;
        // The error_code overload makes an unreadable candidate count as absent instead of
        // throwing.
        if (std::filesystem::is_regular_file(candidate, error) && access(candidate.c_str(), X_OK) == 0)
            return candidate.string();
    }
    return std::nullopt;
}

std::optional<std::string> helperExecutablePath() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    // Without a readable /proc link there is no helper path.
    if (error) return std::nullopt;
    return helperExecutablePathFor(self);
}

Result<KeystrokeHelperProcess, std::string> spawnKeystrokeHelper(const std::string& path,
                                                                 HelperOutputReader::LineHandler onLine) {
    auto spawned = ChildProcess::spawnWithOutputPipe(path);
    if (!spawned) return fail(spawned.error());
    KeystrokeHelperProcess helper;
    helper.process = std::move(spawned->process);
    helper.reader = std::make_unique<HelperOutputReader>(std::move(spawned->output), std::move(onLine));
    return helper;
}
