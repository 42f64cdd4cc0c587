/*
 * Tests the reading and writing of a recording's metadata.json. decodeJson with
 * recordingMetadataFromJson decodes a parsed tree, and toJson encodes it back in the fixture's key
 * order. loadRecordingMetadata reads the file from a folder; given a MetadataCutShort it also
 * keeps what stands before a cut. saveRecordingMetadata writes the file. Most cases check that
 * damage costs only what it touches: unreadable events are dropped, unreadable image descriptions
 * keep their place, and bytes that are not UTF-8 become U+FFFD. In each case a warning with a
 * count and the first bad path goes to stderr. The checked accessors clamp stored values without
 * changing them.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>

#include "model/file_io.h"
#include "model/json_sax.h"
#include "model/recording_metadata.h"

#include "fixture_files.h"
#include "text_file.h"

namespace fs = std::filesystem;

TEST(RecordingMetadata, FullFileDecodesEveryField) {
    auto decoded = decodeJson(fixtureJson("metadata_full.json"), recordingMetadataFromJson);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    const RecordingMetadata& m = *decoded;
    // EXPECT_DOUBLE_EQ allows a few units in the last place for this long decimal, while the other
    // numbers below are compared exactly.
    EXPECT_DOUBLE_EQ(m.startDate, 787917415.52334297);
    EXPECT_EQ(m.duration, 12.5);
    EXPECT_EQ(m.screenWidth, 1920);
    EXPECT_EQ(m.screenHeight, 1080);
    ASSERT_EQ(m.cursorEvents.size(), 8u);
    // Events 0, 6 and 7 together cover every field of an event, including a keyDown without
    // keyModifiers, which must read as nullopt rather than 0.
    EXPECT_EQ(m.cursorEvents[0], (CursorEvent{0, 100.5, 200, CursorEventType::move, 0, std::nullopt, std::nullopt}));
    EXPECT_EQ(m.cursorEvents[2].timestamp, 0.6);
    EXPECT_EQ(m.cursorEvents[6], (CursorEvent{3.125, 300, 400, CursorEventType::keyDown, 1, "/", 0x100000}));
    EXPECT_EQ(m.cursorEvents[7].keyCharacter, "a");
    EXPECT_FALSE(m.cursorEvents[7].keyModifiers.has_value());
    ASSERT_EQ(m.cursorImageInfos.size(), 2u);
    EXPECT_EQ(m.cursorImageInfos[1], (CursorImageInfo{12.5, 12, 32, 32}));
    EXPECT_TRUE(m.hasCameraRecording);
    EXPECT_TRUE(m.hasAudioRecording);
    EXPECT_EQ(m.cameraStartDelay, 0.083);
}

TEST(RecordingMetadata, EncodingReproducesTheFullFileInKeyOrder) {
    Json original = fixtureJson("metadata_full.json");
    auto decoded = decodeJson(original, recordingMetadataFromJson);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    // ordered_json compares objects key by key in order, so this also checks the order.
    EXPECT_EQ(toJson(*decoded), original);
}

// The exact dump shows three things. toJson writes all nine keys even when the file left the
// optional ones out, using an empty list, false and 0.0. Double fields always carry a fractional
// part (3.0, 10.0), while width and height are written as integers. An event without key data gets
// no keyCharacter or keyModifiers keys.
TEST(RecordingMetadata, MinimalFileTakesDefaultsAndWritesAllNineKeys) {
    auto decoded = decodeJson(fixtureJson("metadata_minimal.json"), recordingMetadataFromJson);
    ASSERT_TRUE(decoded.ok()) << decoded.error();
    EXPECT_TRUE(decoded->cursorImageInfos.empty());
    EXPECT_FALSE(decoded->hasCameraRecording);
    EXPECT_FALSE(decoded->hasAudioRecording);
    EXPECT_EQ(decoded->cameraStartDelay, 0);
    EXPECT_EQ(toJson(*decoded).dump(),
              R"({"startDate":787917415.0,"duration":3.0,"screenWidth":1280,"screenHeight":800,)"
              R"("cursorEvents":[{"timestamp":0.25,"x":10.0,"y":20.0,"eventType":"move","cursorImageId":0}],)"
              R"("cursorImageInfos":[],"hasCameraRecording":false,"hasAudioRecording":false,"cameraStartDelay":0.0})");
}

TEST(RecordingMetadata, AnEventThatCannotBeReadIsLeftOutAndTheRestKept) {
    // The fixture's second event has a type that names no case.
    auto fixtureEvents = decodeJson(fixtureJson("metadata_broken.json"), recordingMetadataFromJson);
    ASSERT_TRUE(fixtureEvents.ok()) << fixtureEvents.error();
    ASSERT_EQ(fixtureEvents->cursorEvents.size(), 1u);
    EXPECT_EQ(fixtureEvents->cursorEvents[0].timestamp, 0.25);

    TempFolder folder;
    {
        // Eight entries: the first and the last are readable. Each of the six between fails for
        // its own reason: an unknown type, a timestamp given as text, a missing y, an array, null,
        // and a negative keyModifiers. So the warning counts 6 and names the first bad one,
        // cursorEvents[1].
        std::ofstream file(folder.path / "metadata.json");
        file << R"({"startDate":1,"duration":3,"screenWidth":1,"screenHeight":1,"cursorEvents":[)"
             << R"({"timestamp":0.1,"x":1,"y":2,"eventType":"move","cursorImageId":0},)"
             << R"({"timestamp":0.2,"x":1,"y":2,"eventType":"doubleClick","cursorImageId":0},)"
             << R"({"timestamp":"0.3","x":1,"y":2,"eventType":"move","cursorImageId":0},)"
             << R"({"timestamp":0.4,"x":1,"eventType":"move","cursorImageId":0},)"
             << R"([1,2,3],null,)"
             << R"({"timestamp":0.5,"x":1,"y":2,"eventType":"keyDown","cursorImageId":0,"keyModifiers":-1},)"
             << R"({"timestamp":0.6,"x":1,"y":2,"eventType":"leftClick","cursorImageId":0}]})";
    }
    // CaptureStderr holds stderr until GetCapturedStderr returns it, so the loader's warning can
    // be searched. The two calls must always pair up, even when the load fails.
    testing::internal::CaptureStderr();
    auto loaded = loadRecordingMetadata(folder.path);
    const std::string warning = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    ASSERT_EQ(loaded->cursorEvents.size(), 2u);
    EXPECT_EQ(loaded->cursorEvents[0].timestamp, 0.1);
    EXPECT_EQ(loaded->cursorEvents[1].eventType, CursorEventType::leftClick);
    EXPECT_NE(warning.find("6 cursor events that cannot be read"), std::string::npos) << warning;
    EXPECT_NE(warning.find("cursorEvents[1]"), std::string::npos) << warning;
}

// A damaged metadata.json costs what the damage touches: a text with bytes that
// are not UTF-8 reads with U+FFFD in their place (an event whose type it was is
// left out), and a file cut short keeps what stood before the cut when the
// reader is asked to; a file with nothing to keep fails, saying why.
TEST(RecordingMetadata, DamagedFilesKeepWhatTheDamageDoesNotTouch) {
    // head is 60 characters long. The cut at 40 ends inside the "screenWidth" key, before any
    // event, where nothing can be kept, so that file fails with kJsonCutShortMessage.
    const std::string head = R"({"startDate":1,"duration":3,"screenWidth":4,"screenHeight":5)";
    // move(t) is an intact move event at time t. events(second) places a case's damaged entry
    // between moves at 0.1 and 0.3, so each case shows whether its neighbours survive.
    auto move = [](const std::string& time) {
        return R"({"timestamp":)" + time + R"(,"x":1,"y":2,"eventType":"move","cursorImageId":0})";
    };
    // Up to the opening quote of its label, the key event is 85 characters long. The 90-character
    // cut in "cut inside a key label" therefore ends after "abcde", inside the text.
    auto key = [](const std::string& label) {
        return R"({"timestamp":0.2,"x":1,"y":2,"eventType":"keyDown","cursorImageId":0,"keyCharacter":")" + label +
               R"("})";
    };
    auto events = [&](const std::string& second) {
        return head + R"(,"cursorEvents":[)" + move("0.1") + "," + second + "," + move("0.3") + "]}";
    };
    // The first 20 characters of info end inside its "hotspotY" key. The image-description cut
    // stops the second description there, leaving one description kept.
    const std::string info = R"({"hotspotX":1,"hotspotY":2,"width":16,"height":16})";
    // The UTF-8 bytes of U+FFFD, which the cases expect in place of each byte that is not UTF-8.
    const std::string replacement = "\xEF\xBF\xBD";
    struct Case {
        const char* name;
        std::string text;
        std::optional<std::string> error;  // set: the file fails with these words
        std::vector<double> times;         // of the events kept
        std::optional<std::string> label;  // of the event at 0.2 kept
        // What loadRecordingMetadata reports through its out-parameter. It is none for a whole
        // file, true in the cases cut inside or between events, and false in those cut after the
        // event list.
        std::optional<MetadataCutShort> cutShort;
        std::size_t imageInfos = 0;
        std::string warning;  // a part of what stderr says; empty: nothing
    };
    // In the overlong, surrogate and stray case, each bad byte gets its own replacement: two for
    // the overlong form, three for the surrogate and one for the stray byte. A bad byte inside an
    // event's type costs only that event, but the same byte between keys makes the whole file
    // invalid. A repaired document followed by more text is invalid too.
    const Case cases[] = {
        {"one byte that is not UTF-8 in a key label",
         events(key("a\xFF"
                    "b")),
         {},
         {0.1, 0.2, 0.3},
         "a" + replacement + "b",
         {},
         0,
         "1 texts with bytes that are not UTF-8"},
        {"a sequence cut short before the quote",
         events(key("\xE2\x82")),
         {},
         {0.1, 0.2, 0.3},
         replacement,
         {},
         0,
         "the first: cursorEvents[1]"},
        {"an overlong form, a surrogate and a stray continuation",
         events(key("\xC0\xAF|\xED\xA0\x80|\x80")),
         {},
         {0.1, 0.2, 0.3},
         replacement + replacement + "|" + replacement + replacement + replacement + "|" + replacement,
         {},
         0,
         "1 texts"},
        {"well-formed UTF-8 of every length",
         events(key("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80")),
         {},
         {0.1, 0.2, 0.3},
         "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80",
         {},
         0,
         ""},
        {"a byte that is not UTF-8 in an event's type",
         events(R"({"timestamp":0.2,"x":1,"y":2,"eventType":"mo)"
                "\xFF"
                R"(ve","cursorImageId":0})"),
         {},
         {0.1, 0.3},
         {},
         {},
         0,
         "1 cursor events that cannot be read"},
        {"cut inside an event",
         head + R"(,"cursorEvents":[)" + move("0.1") + "," + move("0.2") + R"(,{"timestamp":0.3,"x)",
         {},
         {0.1, 0.2},
         {},
         MetadataCutShort{true},
         0,
         "cut short inside its cursor events; the 2 before"},
        {"cut inside a key label",
         head + R"(,"cursorEvents":[)" + move("0.1") + "," + key("abcdef").substr(0, 90),
         {},
         {0.1},
         {},
         MetadataCutShort{true},
         0,
         "cut short"},
        {"cut between two events",
         head + R"(,"cursorEvents":[)" + move("0.1") + ",",
         {},
         {0.1},
         {},
         MetadataCutShort{true},
         0,
         "cut short"},
        {"cut as the events begin", head + R"(,"cursorEvents":[)", {}, {}, {}, MetadataCutShort{true}, 0, "cut short"},
        {"cut inside the image descriptions",
         head + R"(,"cursorEvents":[)" + move("0.1") + R"(],"cursorImageInfos":[)" + info + "," + info.substr(0, 20),
         {},
         {0.1},
         {},
         MetadataCutShort{false},
         1,
         "cut short after its cursor events"},
        {"cut in the camera's keys",
         head + R"(,"cursorEvents":[)" + move("0.1") + R"(],"cursorImageInfos":[],"hasCameraRecording":tr)",
         {},
         {0.1},
         {},
         MetadataCutShort{false},
         0,
         "cut short"},
        {"cut before the events", head.substr(0, 40), kJsonCutShortMessage, {}, {}, {}, 0, ""},
        {"cut after the first keys, before the events", head + ",", kJsonCutShortMessage, {}, {}, {}, 0, ""},
        {"empty", "", kEmptyJsonMessage, {}, {}, {}, 0, ""},
        {"blank", " \n\t", kEmptyJsonMessage, {}, {}, {}, 0, ""},
        {"not JSON", "Ostraval", kInvalidJsonMessage, {}, {}, {}, 0, ""},
        {"a byte that is not UTF-8 between the keys",
         head + ",\xFF"
                R"("cursorEvents":[]})",
         kInvalidJsonMessage,
         {},
         {},
         {},
         0,
         ""},
        {"more after a repaired document", events(key("\xFF")) + " ]", kInvalidJsonMessage, {}, {}, {}, 0, ""},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeText(folder.path / "metadata.json", c.text);
        // This starts engaged, so a whole file passes only if the loader clears it, because the
        // expected value for a whole file is none.
        std::optional<MetadataCutShort> cutShort = MetadataCutShort{};
        testing::internal::CaptureStderr();
        // Passing &cutShort asks the loader to keep what stands before a cut. The call further
        // down without it must fail the same file.
        auto loaded = loadRecordingMetadata(folder.path, &cutShort);
        const std::string warning = testing::internal::GetCapturedStderr();
        if (c.error) {
            ASSERT_FALSE(loaded.ok());
            EXPECT_EQ(loaded.error(), *c.error);
            continue;
        }
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        // Every readable case keeps head whole, so screenHeight 5 shows that the leading keys were
        // read.
        EXPECT_EQ(loaded->screenHeight, 5);
        std::vector<double> times;
        for (const CursorEvent& event : loaded->cursorEvents) times.push_back(event.timestamp);
        EXPECT_EQ(times, c.times);
        for (const CursorEvent& event : loaded->cursorEvents) {
            // Only the event at 0.2 can carry a label. Cases with nothing to check leave label
            // unset, and the event may also be gone.
            if (c.label && event.timestamp == 0.2) {
                EXPECT_EQ(event.keyCharacter, *c.label);
            }
        }
        EXPECT_EQ(cutShort, c.cutShort);
        EXPECT_EQ(loaded->cursorImageInfos.size(), c.imageInfos);
        if (c.warning.empty()) {
            EXPECT_EQ(warning, "");
        } else {
            EXPECT_NE(warning.find(c.warning), std::string::npos) << warning;
        }
        // Asked for a whole file only, a cut one fails as a whole.
        if (c.cutShort) {
            auto whole = loadRecordingMetadata(folder.path);
            ASSERT_FALSE(whole.ok());
            EXPECT_EQ(whole.error(), kJsonCutShortMessage);
        }
    }
}

// Type errors in required or optional keys, a missing duration or cursorEvents, a fractional
// integer and a root that is not an object each fail the whole decode, unlike a bad single event.
TEST(RecordingMetadata, BrokenFilesFailAsAWhole) {
    const std::string tail = R"(,"cursorEvents":[]})";
    struct Case {
        const char* name;
        std::string json;
    };
    const Case cases[] = {
        {"date string", R"({"startDate":"2025-12-14T10:00:00Z","duration":3,"screenWidth":1,"screenHeight":1)" + tail},
        {"missing duration", R"({"startDate":1,"screenWidth":1,"screenHeight":1)" + tail},
        {"fractional width", R"({"startDate":1,"duration":3,"screenWidth":1.5,"screenHeight":1)" + tail},
        {"missing events", R"({"startDate":1,"duration":3,"screenWidth":1,"screenHeight":1})"},
        {"events not a list", R"({"startDate":1,"duration":3,"screenWidth":1,"screenHeight":1,"cursorEvents":{}})"},
        {"boolean as number",
         R"({"startDate":1,"duration":3,"screenWidth":1,"screenHeight":1,"cursorEvents":[],"hasCameraRecording":1})"},
        {"image descriptions not a list",
         R"({"startDate":1,"duration":3,"screenWidth":1,"screenHeight":1,"cursorEvents":[],"cursorImageInfos":{}})"},
        {"not an object", "[]"},
    };
    // Every text here parses as JSON, so each failure seen comes from recordingMetadataFromJson.
    for (const Case& c : cases) EXPECT_FALSE(decodeJson(Json::parse(c.json), recordingMetadataFromJson).ok()) << c.name;

    // Nulls for optional keys read as absent; unknown keys are ignored.
    auto tolerant =
        decodeJson(Json::parse(R"({"startDate":1,"duration":3,"screenWidth":1,"screenHeight":1,)"
                               R"("cursorEvents":[],"cursorImageInfos":null,"cameraStartDelay":null,"future":true})"),
                   recordingMetadataFromJson);
    ASSERT_TRUE(tolerant.ok()) << tolerant.error();
    EXPECT_TRUE(tolerant->cursorImageInfos.empty());
    EXPECT_EQ(tolerant->cameraStartDelay, 0);
}

// A cursor image description that cannot be read costs its image alone: it keeps
// its place, so the other images keep their numbers, and every event is kept.
// A hotspot off its image cannot be read either. Sizes out of the drawable range
// are read as stored, hotspot and all (the renderer checks them).
TEST(RecordingMetadata, ACursorImageDescriptionThatCannotBeReadCostsOnlyItsImage) {
    const std::string good = R"({"hotspotX":1,"hotspotY":2,"width":16,"height":16})";
    std::string events;
    // Three events with image ids 0, 1 and 2 and timestamps 0.1, 0.2 and 0.3. The event at 0.2
    // points at the broken description, yet all three must be kept.
    for (int i = 0; i < 3; ++i) {
        const char* type[] = {"move", "leftClick", "keyDown"};
        events += std::string(i ? "," : "") + R"({"timestamp":0.)" + std::to_string(i + 1) +
                  R"(,"x":1,"y":2,"eventType":")" + type[i] + R"(","cursorImageId":)" + std::to_string(i) +
                  (i == 2 ? R"(,"keyCharacter":"a"})" : "}");
    }
    struct Case {
        const char* name;
        std::string entry;                    // image 1's description
        std::optional<CursorImageInfo> read;  // as read; none: unreadable
    };
    // Wrong types, missing or null keys, and entries that are not objects are unreadable. Negative
    // and huge sizes read as stored. With width and height 16, a hotspot must lie from 0 to 16
    // inclusive: 17, -0.5 and 5000 fail, while 16,16 reads. With width -16, hotspotX 1e10 is kept
    // as stored.
    const Case cases[] = {
        {"hotspotX a string", R"({"hotspotX":"1","hotspotY":2,"width":16,"height":16})", std::nullopt},
        {"no height", R"({"hotspotX":1,"hotspotY":2,"width":16})", std::nullopt},
        {"height null", R"({"hotspotX":1,"hotspotY":2,"width":16,"height":null})", std::nullopt},
        {"a number", "5", std::nullopt},
        {"a text", R"("cursor")", std::nullopt},
        {"null", "null", std::nullopt},
        {"a list", "[1,2,16,16]", std::nullopt},
        {"an object of lists", R"({"hotspotX":[1],"hotspotY":{},"width":16,"height":16})", std::nullopt},
        {"a negative size", R"({"hotspotX":1,"hotspotY":2,"width":-16,"height":16})", CursorImageInfo{1, 2, -16, 16}},
        {"a huge size", R"({"hotspotX":1,"hotspotY":2,"width":1e300,"height":16})", CursorImageInfo{1, 2, 1e300, 16}},
        {"hotspotX 1e10", R"({"hotspotX":1e10,"hotspotY":4,"width":16,"height":16})", std::nullopt},
        {"hotspotX 1e308", R"({"hotspotX":1e308,"hotspotY":4,"width":16,"height":16})", std::nullopt},
        {"hotspotY 1e10", R"({"hotspotX":4,"hotspotY":1e10,"width":16,"height":16})", std::nullopt},
        {"hotspotX -3e9", R"({"hotspotX":-3e9,"hotspotY":4,"width":16,"height":16})", std::nullopt},
        {"hotspotY 5000", R"({"hotspotX":4,"hotspotY":5000,"width":16,"height":16})", std::nullopt},
        {"hotspotX one past the width", R"({"hotspotX":17,"hotspotY":4,"width":16,"height":16})", std::nullopt},
        {"hotspotY just below the top", R"({"hotspotX":4,"hotspotY":-0.5,"width":16,"height":16})", std::nullopt},
        {"the hotspot on the far corner", R"({"hotspotX":16,"hotspotY":16,"width":16,"height":16})",
         CursorImageInfo{16, 16, 16, 16}},
        {"a huge hotspot of a negative size", R"({"hotspotX":1e10,"hotspotY":2,"width":-16,"height":16})",
         CursorImageInfo{1e10, 2, -16, 16}},
    };
    TempFolder folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The broken description sits between two good ones and is followed by the camera keys.
        // The check on cameraStartDelay shows that reading goes on after it.
        const std::string text = R"({"startDate":1,"duration":3,"screenWidth":4,"screenHeight":5,"cursorEvents":[)" +
                                 events + R"(],"cursorImageInfos":[)" + good + "," + c.entry + "," + good +
                                 R"(],"hasCameraRecording":true,"cameraStartDelay":0.5})";
        writeText(folder.path / "metadata.json", text);
        testing::internal::CaptureStderr();
        auto loaded = loadRecordingMetadata(folder.path);
        const std::string warning = testing::internal::GetCapturedStderr();
        ASSERT_TRUE(loaded.ok()) << loaded.error();
        EXPECT_EQ(loaded->cursorEvents.size(), 3u);
        EXPECT_EQ(loaded->cameraStartDelay, 0.5) << "what follows the descriptions is read";
        // An unreadable entry becomes CursorImageInfo::unreadable() in its own place, so index 2
        // still describes image 2.
        const std::vector<CursorImageInfo> expected = {CursorImageInfo{1, 2, 16, 16},
                                                       c.read.value_or(CursorImageInfo::unreadable()),
                                                       CursorImageInfo{1, 2, 16, 16}};
        EXPECT_EQ(loaded->cursorImageInfos, expected);
        if (c.read) {
            EXPECT_EQ(warning, "");
        } else {
            EXPECT_NE(warning.find("1 cursor image descriptions that cannot be read"), std::string::npos) << warning;
            EXPECT_NE(warning.find("cursorImageInfos[1]"), std::string::npos) << warning;
        }
        // The tree decoder reads it the same way.
        auto decoded = decodeJson(Json::parse(text), recordingMetadataFromJson);
        ASSERT_TRUE(decoded.ok()) << decoded.error();
        EXPECT_EQ(*decoded, *loaded);
    }
}

TEST(RecordingMetadata, SaveWritesAPrivateFileThatLoadsBack) {
    TempFolder folder;
    auto full = decodeJson(fixtureJson("metadata_full.json"), recordingMetadataFromJson);
    ASSERT_TRUE(full.ok());
    ASSERT_TRUE(saveRecordingMetadata(*full, folder.path).ok());

    struct stat info {};
    ASSERT_EQ(::stat((folder.path / "metadata.json").c_str(), &info), 0);
    // Masking with 0777 keeps the permission bits, and 0600 means that only the owner can read and
    // write.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    auto loaded = loadRecordingMetadata(folder.path);
    ASSERT_TRUE(loaded.ok()) << loaded.error();
    EXPECT_EQ(*loaded, *full);
}

TEST(RecordingMetadata, NonFiniteNumberWritesNothingAndKeepsThePreviousFile) {
    TempFolder folder;
    RecordingMetadata good;
    good.duration = 4;
    ASSERT_TRUE(saveRecordingMetadata(good, folder.path).ok());

    RecordingMetadata bad = good;
    // A JSON number cannot be infinite, so this save must fail. Counting one entry in the folder
    // shows that it left no other file behind and kept the good one.
    bad.cursorEvents.push_back(CursorEvent{INFINITY, 0, 0, CursorEventType::move, 0, std::nullopt, std::nullopt});
    EXPECT_FALSE(saveRecordingMetadata(bad, folder.path).ok());
    auto loaded = loadRecordingMetadata(folder.path);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(*loaded, good);
    EXPECT_EQ(std::distance(fs::directory_iterator(folder.path), fs::directory_iterator()), 1);

    TempFolder empty;
    // NaN fails in the same way. In an empty folder the failed save creates nothing, so there is
    // nothing to load afterwards.
    bad.duration = std::nan("");
    EXPECT_FALSE(saveRecordingMetadata(bad, empty.path).ok());
    EXPECT_TRUE(fs::is_empty(empty.path));
    EXPECT_FALSE(loadRecordingMetadata(empty.path).ok());
}

TEST(RecordingMetadata, CheckedValuesKeepStoredNumbersUsable) {
    struct Case {
        const char* name;
        int width, height;
        double duration, delay;
        bool camera;
        int checkedWidth, checkedHeight;
        double checkedDuration, checkedDelay;
    };
    // Negative sizes, duration and delay read as 0, and a delay without a camera reads as 0. Zero
    // stays zero.
    const Case cases[] = {
        {"ordinary", 1920, 1080, 12.5, 0.1, true, 1920, 1080, 12.5, 0.1},
        {"zero size", 0, 0, 0, 0, false, 0, 0, 0, 0},
        {"negative values", -5, -7, -1, -0.5, true, 0, 0, 0, 0},
        {"delay without camera", 10, 10, 1, 0.3, false, 10, 10, 1, 0},
    };
    for (const Case& c : cases) {
        RecordingMetadata m;
        m.screenWidth = c.width;
        m.screenHeight = c.height;
        m.duration = c.duration;
        m.cameraStartDelay = c.delay;
        m.hasCameraRecording = c.camera;
        EXPECT_EQ(m.checkedScreenWidth(), c.checkedWidth) << c.name;
        EXPECT_EQ(m.checkedScreenHeight(), c.checkedHeight) << c.name;
        EXPECT_EQ(m.checkedDuration(), c.checkedDuration) << c.name;
        EXPECT_EQ(m.checkedCameraStartDelay(), c.checkedDelay) << c.name;
        EXPECT_EQ(m.screenWidth, c.width) << c.name;  // the stored value is kept
    }
}
