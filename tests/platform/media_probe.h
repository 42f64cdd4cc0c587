// What ffprobe says of a movie file's streams, for checks at the level a
// player sees: codec, tag, size, rate, channels.
#pragma once

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace media_test {

using ProbeStream = std::map<std::string, std::string>;

// One map of key → value per stream, in file order.
inline std::vector<ProbeStream> probeStreams(const std::filesystem::path& file) {
    const std::string command = "ffprobe -v error -show_streams -of flat=s=_ '" + file.string() + "' 2>/dev/null";
    std::vector<ProbeStream> streams;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) {
        return streams;
    }
    char line[4096];
    while (fgets(line, sizeof line, pipe)) {
        // streams_stream_0_codec_name="hevc"
        std::string text(line);
        const std::string prefix = "streams_stream_";
        if (text.rfind(prefix, 0) != 0) {
            continue;
        }
        const size_t indexEnd = text.find('_', prefix.size());
        const size_t eq = text.find('=');
        if (indexEnd == std::string::npos || eq == std::string::npos) {
            continue;
        }
        const size_t index = std::stoul(text.substr(prefix.size(), indexEnd - prefix.size()));
        std::string key = text.substr(indexEnd + 1, eq - indexEnd - 1);
        std::string value = text.substr(eq + 1);
        while (!value.empty() && (value.back() == '\n' || value.back() == '"')) {
            value.pop_back();
        }
        if (!value.empty() && value.front() == '"') {
            value.erase(0, 1);
        }
        if (streams.size() <= index) {
            streams.resize(index + 1);
        }
        streams[index][key] = value;
    }
    pclose(pipe);
    return streams;
}

}  // namespace media_test
