// The export's plain-text debug log (~/Documents/Ostraval/export_debug.log): one
// line per message, "<UTC date> +0000: <message>". Emptied once per export when
// the writer and readers are ready; every write failure is ignored. Used by the
// export's own thread only.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

class ExportDebugLog {
public:
    explicit ExportDebugLog(std::filesystem::path path);
    // ~/Documents/Ostraval/export_debug.log of the current user.
    static std::filesystem::path defaultPath();

    const std::filesystem::path& path() const { return path_; }
    // Replaces the file by an empty one (the folder is not created).
    void truncate();
    // Appends "<date>: <message>\n"; never fails.
    void log(const std::string& message);

    // The date part of a line: "2026-12-14 18:25:03 +0000".
    static std::string dateDescription();

private:
    std::filesystem::path path_;
};
