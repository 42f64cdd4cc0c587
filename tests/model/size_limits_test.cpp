// Lists and labels far beyond what a person makes are cut down when a recording
// folder is read, with a warning that names the limit.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "fixture_files.h"
#include "model/edit_project.h"
#include "model/recording_metadata.h"
#include "model/size_limits.h"

namespace fs = std::filesystem;

namespace {

// Builds a key-down event at time t with zeroed numeric fields and no optional part, so that only
// the label differs between events.
CursorEvent keyDown(double t, std::string label) {
    return CursorEvent{t, 0, 0, CursorEventType::keyDown, 0, std::move(label), std::nullopt};
}

}  // namespace

// firstCharacters counts UTF-8 characters and never splits a multi-byte one; empty text or a count
// of zero gives an empty string.
TEST(SizeLimits, FirstCharactersCountsCharactersNotBytes) {
    struct Case {
        std::string text;
        std::size_t count;
        std::string expected;
    };
    const Case cases[] = {
        {"Return", 32, "Return"},
        {"abcdef", 3, "abc"},
        {"\xE2\x8C\x98\xE2\x87\xA7x", 2, "\xE2\x8C\x98\xE2\x87\xA7"},  // ⌘⇧x: three characters, seven bytes
        {"\xF0\x9F\x98\x80z", 1, "\xF0\x9F\x98\x80"},                  // a four-byte character stays whole
        {"", 3, ""},
        {"abc", 0, ""},
    };
    for (const Case& c : cases) EXPECT_EQ(firstCharacters(c.text, c.count), c.expected) << c.text;
}

// Saves 5 keyframes and 1 cut segment past the limits. Loading must then keep the first
// kMaxKeyframes and kMaxCutSegments entries in order and print one stderr warning per list with
// both counts, 10005 and 10001 against 10000.
TEST(SizeLimits, ProjectListsPastTheLimitsAreCutDownWhenLoaded) {
    TempFolder folder;
    EditProject project;
    project.recordingPath = folder.path;
    for (std::size_t i = 0; i < kMaxKeyframes + 5; ++i) {
        ZoomKeyframe keyframe;
        keyframe.timestamp = double(i);
        keyframe.endTime = double(i) + 0.5;
        project.keyframes.push_back(keyframe);
    }
    for (std::size_t i = 0; i < kMaxCutSegments + 1; ++i)
        project.trimState.cutSegments.push_back(TimeRange{Uuid::generate(), double(i), double(i) + 0.5});
    ASSERT_TRUE(project.save().ok());

    // stderr is captured around the load only, so the second capture must be empty when the lists
    // sit exactly at the limits.
    testing::internal::CaptureStderr();
    auto loaded = EditProject::load(folder.path);
    const std::string warnings = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_EQ(loaded->keyframes.size(), kMaxKeyframes);
    EXPECT_EQ(loaded->keyframes.back(), project.keyframes[kMaxKeyframes - 1]);
    ASSERT_EQ(loaded->trimState.cutSegments.size(), kMaxCutSegments);
    EXPECT_EQ(loaded->trimState.cutSegments.front(), project.trimState.cutSegments.front());
    EXPECT_NE(warnings.find("holds 10005 zoom keyframes; only the first 10000 are kept"), std::string::npos)
        << warnings;
    EXPECT_NE(warnings.find("holds 10001 cut segments; only the first 10000 are kept"), std::string::npos) << warnings;

    // At the limits: nothing cut, nothing said.
    project.keyframes.resize(kMaxKeyframes);
    project.trimState.cutSegments.resize(kMaxCutSegments);
    ASSERT_TRUE(project.save().ok());
    testing::internal::CaptureStderr();
    loaded = EditProject::load(folder.path);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded->keyframes, project.keyframes);
}

// Labels are cut on load to kMaxKeyLabelCharacters, 32 per the warning. The ten-million-character
// label and the 40-character one both come back with 32 characters, the label at the limit stays
// whole, and the warning counts the 2 that were cut.
TEST(SizeLimits, LongKeyLabelsAreCutWhenMetadataIsLoaded) {
    TempFolder folder;
    RecordingMetadata metadata;
    metadata.duration = 3;
    const std::string huge(10'000'000, 'x');
    const std::string atLimit(kMaxKeyLabelCharacters, 'y');
    metadata.cursorEvents = {keyDown(0.1, "a"), keyDown(0.2, huge), keyDown(0.3, atLimit),
                             keyDown(0.4, std::string(40, 'z'))};
    ASSERT_TRUE(saveRecordingMetadata(metadata, folder.path).ok());

    testing::internal::CaptureStderr();
    auto loaded = loadRecordingMetadata(folder.path);
    const std::string warning = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_EQ(loaded->cursorEvents.size(), 4u);
    EXPECT_EQ(loaded->cursorEvents[0].keyCharacter, "a");
    EXPECT_EQ(loaded->cursorEvents[1].keyCharacter, std::string(kMaxKeyLabelCharacters, 'x'));
    EXPECT_EQ(loaded->cursorEvents[2].keyCharacter, atLimit);
    EXPECT_EQ(loaded->cursorEvents[3].keyCharacter, std::string(kMaxKeyLabelCharacters, 'z'));
    EXPECT_NE(warning.find("2 key labels longer than 32 characters"), std::string::npos) << warning;
    EXPECT_NE(warning.find("the limit of a key label"), std::string::npos) << warning;
}
