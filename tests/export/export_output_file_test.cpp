// The exported movie as a file: it gets the permissions any program's new file
// gets, from the umask.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "../model/scoped_umask.h"
#include "export/video_export_service.h"
#include "export_fixture.h"

using namespace export_test;

TEST_F(ExportTest, TheMovieGetsThePermissionsTheUmaskLeaves) {
    writeRecording(recording() / "video.mov", {0.5, 30, {}});
    struct Case {
        mode_t umask;
        mode_t expected;
    };
    for (const Case c : {Case{077, 0600}, Case{022, 0644}, Case{002, 0664}}) {
        SCOPED_TRACE("umask " + std::to_string(c.umask));
        {
            const ScopedUmask mask(c.umask);
            VideoExportService service(logFile());
            ASSERT_TRUE(service.exportProject(plainProject(recording(), 30), out(), {}).ok());
        }
        struct stat info {};
        ASSERT_EQ(::stat(out().c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.expected);
        fs::remove(out());
    }
}
