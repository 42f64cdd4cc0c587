// Reading the stored files of a damaged or hostile folder: only regular files of
// a sane size are opened (a FIFO or a device never blocks), nesting is bounded,
// metadata.json streams into its records with the same verdict as the tree
// decoder, and the library's summary stops reading once it has its four keys.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "text_file.h"
#include "fixture_files.h"
#include "model/app_settings.h"
#include "model/edit_project.h"
#include "model/file_io.h"
#include "model/json_sax.h"
#include "model/recording_metadata.h"
#include "model/uuid.h"

namespace fs = std::filesystem;

namespace {

const std::string kHead = R"({"startDate":1,"duration":3,"screenWidth":4,"screenHeight":5)";

}  // namespace

// Each kind of file a folder may hold under a known name, through each reader:
// a clear error naming what it is, at once.
TEST(BoundedReading, OnlyRegularFilesOfASaneSizeAreRead) {
    TempFolder folder;
    const fs::path fifo = folder.path / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path zeroLink = folder.path / "zero";
    fs::create_symlink("/dev/zero", zeroLink);
    const fs::path huge = folder.path / "huge";
    { std::ofstream out(huge); }
    fs::resize_file(huge, kMaxJsonFileBytes + 1);  // sparse: costs no disk
    const fs::path subfolder = folder.path / "sub";
    fs::create_directory(subfolder);

    struct Case {
        const char* name;
        fs::path file;
        const char* said;
    };
    const Case cases[] = {
        {"FIFO", fifo, "is not a regular file (it is a FIFO)"},
        {"link to /dev/zero", zeroLink, "is not a regular file (it is a character device)"},
        {"over the size limit", huge, "is too large to read"},
        {"folder", subfolder, "is not a regular file (it is a folder)"},
        {"missing", folder.path / "none", "No such file"},
    };
    for (const Case& c : cases) {
        auto opened = openRegularFile(c.file, kMaxJsonFileBytes);
        ASSERT_FALSE(opened.ok()) << c.name;
        EXPECT_NE(opened.error().find(c.said), std::string::npos) << c.name << ": " << opened.error();
        EXPECT_NE(opened.error().find(c.file.string()), std::string::npos) << c.name;
        auto whole = readWholeFile(c.file);
        ASSERT_FALSE(whole.ok()) << c.name;
        EXPECT_NE(whole.error().find(c.said), std::string::npos) << c.name << ": " << whole.error();
        auto json = readJsonFile(c.file);
        ASSERT_FALSE(json.ok()) << c.name;
        EXPECT_NE(json.error().find(c.said), std::string::npos) << c.name << ": " << json.error();
    }

    // Every stored file of a recording folder, and the settings file, as a FIFO.
    const fs::path recording = folder.path / "recording";
    fs::create_directory(recording);
    for (const char* name : {"metadata.json", "project.json"}) ASSERT_EQ(::mkfifo((recording / name).c_str(), 0600), 0);
    auto metadata = loadRecordingMetadata(recording);
    ASSERT_FALSE(metadata.ok());
    EXPECT_NE(metadata.error().find("FIFO"), std::string::npos) << metadata.error();
    auto summary = loadRecordingSummary(recording);
    ASSERT_FALSE(summary.ok());
    EXPECT_NE(summary.error().find("FIFO"), std::string::npos) << summary.error();
    auto project = EditProject::load(recording);
    ASSERT_FALSE(project.ok());
    EXPECT_NE(project.error().find("FIFO"), std::string::npos) << project.error();
    const fs::path settings = folder.path / "settings.json";
    ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0);
    auto appSettings = AppSettings::loadFrom(settings);
    ASSERT_FALSE(appSettings.ok());
    EXPECT_NE(appSettings.error().find("FIFO"), std::string::npos) << appSettings.error();

    // A link to a regular file is read as the file.
    writeText(folder.path / "real.json", R"({"a":1})");
    fs::create_symlink(folder.path / "real.json", folder.path / "link.json");
    auto linked = readJsonFile(folder.path / "link.json");
    ASSERT_TRUE(linked.ok()) << linked.error();
    EXPECT_EQ((*linked)["a"], 1);
}

TEST(BoundedReading, NestingDeeperThanAnyStoredFileIsRefused) {
    TempFolder folder;
    const std::string deep = std::string(kMaxJsonDepth + 1, '[') + std::string(kMaxJsonDepth + 1, ']');
    const std::string deepest = std::string(kMaxJsonDepth, '[') + std::string(kMaxJsonDepth, ']');
    const std::string unclosed(8 << 20, '[');  // the parse stops long before the end
    struct Case {
        const char* name;
        std::string text;
        bool reads;
    };
    const Case cases[] = {
        {"at the limit", deepest, true},
        {"one past the limit", deep, false},
        {"8 MB of unclosed arrays", unclosed, false},
        {"unclosed objects", std::string(1 << 20, '{'), false},
        {"past the limit inside an object", R"({"k":)" + deep + "}", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parseJson(c.text).ok(), c.reads) << c.name;
        writeText(folder.path / "file.json", c.text);
        auto read = readJsonFile(folder.path / "file.json");
        EXPECT_EQ(read.ok(), c.reads) << c.name;
        if (!c.reads && c.text[0] == '[') {
            EXPECT_EQ(read.error(), kJsonTooDeepMessage) << c.name;
        }
    }

    // Deep nesting anywhere in metadata.json: in a known key, an unknown key, an event.
    const std::string metadataCases[] = {
        kHead + R"(,"cursorEvents":[],"future":)" + deep + "}",
        kHead + R"(,"cursorEvents":[)" + deep + "]}",
        kHead + R"(,"cursorEvents":[],"startDate":)" + deep + "}",
        R"({"cursorEvents":)" + unclosed,
    };
    for (const std::string& text : metadataCases) {
        writeText(folder.path / "metadata.json", text);
        EXPECT_FALSE(loadRecordingMetadata(folder.path).ok()) << text.substr(0, 80);
    }
}

// The streaming reader gives the tree decoder's verdict on every document: the
// same records, or a failure where it fails.
TEST(BoundedReading, StreamedMetadataMatchesTheTreeDecoder) {
    TempFolder folder;
    const std::string event =
        R"({"timestamp":0.5,"x":1,"y":2,"eventType":"keyDown","cursorImageId":0,"keyCharacter":"a","keyModifiers":131072})";
    const std::string info = R"({"hotspotX":1,"hotspotY":2,"width":16,"height":16})";
    const std::string documents[] = {
        readText(fixture("metadata_full.json")),
        readText(fixture("metadata_minimal.json")),
        readText(fixture("metadata_broken.json")),
        kHead + R"(,"cursorEvents":[)" + event + "," + event + R"(],"cursorImageInfos":[)" + info + "]}",
        // keys in any order, unknown keys of every shape, nulls for optional keys
        R"({"future":{"a":[1,{"b":2}]},"cursorImageInfos":null,"cursorEvents":[)" + event +
            R"(],"screenHeight":5,"cameraStartDelay":null,"startDate":1,"more":[[]],"duration":3,"screenWidth":4})",
        // a repeated key keeps its last value; a repeated list its last list
        kHead + R"(,"duration":7,"cursorEvents":[)" + event + R"(],"cursorEvents":[]})",
        kHead + R"(,"cursorEvents":[],"hasCameraRecording":true,"cameraStartDelay":0.25,"hasAudioRecording":false})",
        // wrong shapes where scalars and lists belong
        kHead + R"(,"cursorEvents":{}})",
        kHead + R"(,"cursorEvents":null})",
        kHead + R"(,"cursorEvents":[5]})",
        kHead + R"(,"cursorEvents":[[]]})",
        kHead + R"(,"cursorEvents":[{"timestamp":[1]}]})",
        kHead + R"(,"cursorEvents":[],"cursorImageInfos":[{"width":1}]})",
        kHead + R"(,"cursorEvents":[],"cursorImageInfos":7})",
        R"({"startDate":[1],"duration":3,"screenWidth":4,"screenHeight":5,"cursorEvents":[]})",
        R"({"startDate":{"x":1},"duration":3,"screenWidth":4,"screenHeight":5,"cursorEvents":[]})",
        kHead + R"(,"cursorEvents":[],"hasAudioRecording":1})",
        kHead + "}",
        "[]",
        "[1,2]",
        "5",
        R"("text")",
        "",
        kHead + R"(,"cursorEvents":[)",
        kHead + R"(,"cursorEvents":[]} trailing)",
    };
    for (const std::string& text : documents) {
        writeText(folder.path / "metadata.json", text);
        auto streamed = loadRecordingMetadata(folder.path);
        auto tree = parseJson(text);
        auto decoded = tree.ok() ? decodeJson(*tree, recordingMetadataFromJson)
                                 : Result<RecordingMetadata, std::string>(fail(tree.error()));
        ASSERT_EQ(streamed.ok(), decoded.ok()) << text.substr(0, 200) << "\n"
                                               << (streamed.ok() ? decoded.error() : streamed.error());
        if (streamed.ok()) {
            EXPECT_EQ(*streamed, *decoded) << text.substr(0, 200);
        }
    }
}

// The library's summary: the four keys wherever they stand, with the tree
// decoder's types; once they are in, nothing after them is read.
TEST(BoundedReading, SummaryStopsOnceItHasTheFourKeys) {
    TempFolder folder;
    struct Case {
        const char* name;
        std::string text;
        bool reads;
    };
    const Case cases[] = {
        {"ordinary file", readText(fixture("metadata_full.json")), true},
        {"garbage after the four keys", kHead + R"(,"cursorEvents":[{"timestamp": nonsense)", true},
        {"endless nesting after the four keys", kHead + R"(,"cursorEvents":)" + std::string(1 << 20, '['), true},
        {"keys last, after events and unknown keys",
         R"({"cursorEvents":[{"a":[1,2,{"b":3}]}],"future":{"c":[]},"screenHeight":5,"screenWidth":4,"duration":3,"startDate":1})",
         true},
        {"width with a fraction", R"({"startDate":1,"duration":3,"screenWidth":4.5,"screenHeight":5})", false},
        {"date as a string", R"({"startDate":"today","duration":3,"screenWidth":4,"screenHeight":5})", false},
        {"date as an array", R"({"startDate":[1],"duration":3,"screenWidth":4,"screenHeight":5})", false},
        {"height missing", R"({"startDate":1,"duration":3,"screenWidth":4,"cursorEvents":[]})", false},
        {"unclosed before the keys", R"({"cursorEvents":)" + std::string(1 << 20, '['), false},
        {"not an object", "[1,2,3]", false},
    };
    for (const Case& c : cases) {
        writeText(folder.path / "metadata.json", c.text);
        auto summary = loadRecordingSummary(folder.path);
        ASSERT_EQ(summary.ok(), c.reads) << c.name << ": " << (summary.ok() ? "" : summary.error());
        if (!summary.ok()) continue;
        if (c.text == readText(fixture("metadata_full.json"))) {
            EXPECT_EQ(*summary, (RecordingSummary{787917415.52334297, 12.5, 1920, 1080})) << c.name;
        } else {
            EXPECT_EQ(*summary, (RecordingSummary{1, 3, 4, 5})) << c.name;
        }
    }
}
