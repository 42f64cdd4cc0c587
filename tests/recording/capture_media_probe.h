// Reads back what the capture services wrote, through the ffprobe and ffmpeg
// command-line tools: stream descriptions, packet times, decoded pixels and
// samples. Only for the recording tests; file names are quoted for the shell.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace capture_test {

inline std::string quoted(const std::filesystem::path& path) {
    std::string out = "'";
    for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

inline std::string runCommand(const std::string& command) {
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return output;
    char chunk[65536];
    size_t n = 0;
    while ((n = fread(chunk, 1, sizeof chunk, pipe)) > 0) output.append(chunk, n);
    pclose(pipe);
    return output;
}

// key → value of every stream, e.g. streams[0]["codec_name"] == "hevc".
inline std::vector<std::map<std::string, std::string>> probeStreams(const std::filesystem::path& file) {
    const std::string text = runCommand("ffprobe -v error -show_streams -of flat=s=_ " + quoted(file) + " 2>/dev/null");
    std::vector<std::map<std::string, std::string>> streams;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        start = end + 1;
        const std::string prefix = "streams_stream_";
        if (line.rfind(prefix, 0) != 0) continue;
        const size_t indexEnd = line.find('_', prefix.size());
        const size_t eq = line.find('=');
        if (indexEnd == std::string::npos || eq == std::string::npos) continue;
        const size_t index = std::stoul(line.substr(prefix.size(), indexEnd - prefix.size()));
        std::string value = line.substr(eq + 1);
        if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
        if (streams.size() <= index) streams.resize(index + 1);
        streams[index][line.substr(indexEnd + 1, eq - indexEnd - 1)] = value;
    }
    return streams;
}

// Presentation times (seconds) of the decoded frames of the first video stream.
inline std::vector<double> videoFrameTimes(const std::filesystem::path& file) {
    const std::string text =
        runCommand("ffprobe -v error -select_streams v:0 -show_entries frame=pts_time -of csv=p=0 " + quoted(file) +
                   " 2>/dev/null");
    std::vector<double> times;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(start, end - start);
        if (!line.empty() && line != "N/A") times.push_back(std::stod(line));
        start = end + 1;
    }
    return times;
}

// One decoded video frame as 8-bit grey, width × height bytes; empty on failure.
inline std::vector<uint8_t> greyFrame(const std::filesystem::path& file, int frameIndex) {
    const std::string text =
        runCommand("ffmpeg -v error -i " + quoted(file) + " -vf 'select=eq(n\\," + std::to_string(frameIndex) +
                   ")' -frames:v 1 -f rawvideo -pix_fmt gray - 2>/dev/null");
    return std::vector<uint8_t>(text.begin(), text.end());
}

// The first audio stream decoded to mono float samples at 48 kHz.
inline std::vector<float> audioSamples(const std::filesystem::path& file) {
    const std::string text =
        runCommand("ffmpeg -v error -i " + quoted(file) + " -map 0:a:0 -ac 1 -ar 48000 -f f32le - 2>/dev/null");
    std::vector<float> samples(text.size() / sizeof(float));
    if (!samples.empty()) std::memcpy(samples.data(), text.data(), samples.size() * sizeof(float));
    return samples;
}

inline double rms(const std::vector<float>& samples, size_t from, size_t to) {
    double sum = 0;
    to = std::min(to, samples.size());
    if (from >= to) return 0;
    for (size_t i = from; i < to; ++i) sum += static_cast<double>(samples[i]) * samples[i];
    return std::sqrt(sum / static_cast<double>(to - from));
}

// An empty folder under the build tree for one test's files.
inline std::filesystem::path freshFolder(const std::string& name) {
    const std::filesystem::path folder = std::filesystem::path(OSTRAVAL_BUILD_DIR) / "capture_test_output" / name;
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    return folder;
}

}  // namespace capture_test
