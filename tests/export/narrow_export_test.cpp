// Outputs too small for libx265 to encode safely (a width typed as a few pixels,
// a narrow window at the "Auto" aspect) are exported in H.264, and the process
// that exports them lives on.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "../support/glibc_heap_checks.h"
#include "export/video_export_service.h"
#include "export_fixture.h"

using namespace export_test;

namespace {

struct SizeCase {
    int width, height;
    const char* codec;  // as ffprobe names it
};
const SizeCase kSizeCases[] = {
    {2, 2, "h264"},   {16, 16, "h264"}, {20, 1080, "h264"}, {48, 64, "h264"},
    {50, 14, "h264"}, {50, 16, "hevc"}, {50, 50, "hevc"},
};

std::string commandOutput(const std::string& command) {
    std::string text;
    FILE* pipe = popen(command.c_str(), "r");
    if (!pipe) return text;
    char buffer[512];
    while (size_t n = fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    pclose(pipe);
    return text;
}

// What is wrong with the exported `file` for `c`, as FFmpeg's own tools read it:
// nothing when it is an MPEG-4 file of c's codec and size whose every one of
// `frames` pictures decodes without a complaint.
std::optional<std::string> movieFault(const fs::path& file, const SizeCase& c, int frames) {
    const std::string quoted = "'" + file.string() + "'";
    const std::string probed = commandOutput(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=codec_name,width,height,nb_read_frames:format=format_name -of default=nw=1 " +
        quoted + " 2>&1");
    const std::string expected = "codec_name=" + std::string(c.codec) + "\nwidth=" + std::to_string(c.width) +
                                 "\nheight=" + std::to_string(c.height) + "\nnb_read_frames=" + std::to_string(frames) +
                                 "\nformat_name=mov,mp4,m4a,3gp,3g2,mj2\n";
    if (probed != expected) return "ffprobe says:\n" + probed;
    const std::string decoded = commandOutput("ffmpeg -nostdin -v error -i " + quoted + " -f null - 2>&1");
    if (!decoded.empty()) return "ffmpeg decoding says: " + decoded;
    return std::nullopt;
}

}  // namespace

class NarrowExportTest : public ExportTest {
protected:
    // What went wrong exporting each size of the table; nothing when every file is right.
    std::optional<std::string> exportFault() {
        writeRecording(recording() / "video.mov", {0.5, 30, {}});
        for (const SizeCase& c : kSizeCases) {
            const std::string at = std::to_string(c.width) + " x " + std::to_string(c.height) + ": ";
            EditProject project = plainProject(recording(), 30);
            project.outputSettings.resolution = Size{double(c.width), double(c.height)};
            VideoExportService service(logFile());
            const fs::path file = out(std::to_string(c.width) + "x" + std::to_string(c.height) + ".mp4");
            if (auto done = service.exportProject(project, file, {}); !done) return at + done.error().detail;
            if (auto fault = movieFault(file, c, 15)) return at + *fault;
        }
        return std::nullopt;
    }
};

// In a process of its own, which must end normally with every file in the codec
// the table says: under glibc's heap checks, heap damage in the encoder aborts it.
TEST_F(NarrowExportTest, OutputsTooSmallForLibx265AreExportedInH264WithoutHarmingTheProcess) {
    const GlibcHeapChecks heapChecks;
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            std::optional<std::string> fault = heapChecks.missingHere();
            if (!fault) fault = exportFault();
            fs::remove_all(dir_);
            if (fault) std::cerr << *fault << std::endl;
            std::exit(fault ? 1 : 0);
        },
        ::testing::ExitedWithCode(0), "");
    if (!heapChecks.on()) GTEST_SKIP() << "only the codecs were checked: " << heapChecks.reason();
}
