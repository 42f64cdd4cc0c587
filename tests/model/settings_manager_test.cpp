#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "model/file_io.h"
#include "model/settings_manager.h"
#include "named_temporary_child.h"
#include "temp_home.h"

namespace fs = std::filesystem;

namespace {
void writeTextMakingFolders(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << text;
}
}  // namespace

TEST(SettingsManager, MissingOrUndecodableFileGivesDefaultsAndWritesNothing) {
    TempHome home;
    {
        SettingsManager manager;
        EXPECT_EQ(manager.settings(), AppSettings{});
        EXPECT_FALSE(fs::exists(home.recordings()));
    }
    const fs::path file = home.recordings() / "settings.json";
    for (const char* text : {"", "{", "[]", R"({"defaultCameraEnabled":true})"}) {
        writeTextMakingFolders(file, text);
        SettingsManager manager;
        EXPECT_EQ(manager.settings(), AppSettings{}) << text;
    }
    // A broken group spoils the whole file, complete groups included.
    fs::copy_file(fs::path(OSTRAVAL_TEST_FIXTURES) / "model" / "settings_broken.json", file,
                  fs::copy_options::overwrite_existing);
    SettingsManager manager;
    EXPECT_EQ(manager.settings(), AppSettings{});
}

TEST(SettingsManager, ReadsOnceAndSavesEveryAssignment) {
    TempHome home;
    AppSettings stored;
    stored.defaultAudioEnabled = true;
    stored.save();

    SettingsManager manager;
    EXPECT_TRUE(manager.settings().defaultAudioEnabled);

    // A later rewrite of the file by someone else does not reach the manager.
    AppSettings rewritten = stored;
    rewritten.defaultCameraEnabled = true;
    rewritten.save();
    EXPECT_FALSE(manager.settings().defaultCameraEnabled);

    int notifications = 0;
    QObject::connect(&manager, &SettingsManager::settingsChanged, [&](const AppSettings& s) {
        ++notifications;
        EXPECT_EQ(s.cursorSettings.cursorSize, 64);
        EXPECT_EQ(manager.settings().cursorSettings.cursorSize, 64);
    });
    AppSettings changed = manager.settings();
    changed.cursorSettings.cursorSize = 64;
    manager.setSettings(changed);
    EXPECT_EQ(notifications, 1);
    EXPECT_EQ(manager.settings(), changed);
    EXPECT_EQ(AppSettings::loadOrDefaults(), changed);
}

// A save of settings.json killed before its rename, where the file system gave
// its temporary a name, leaves it beside the file: the next start's load takes
// it away once it has lain unwritten for a while, and nothing else (not the bare
// form earlier versions named theirs, nor another folder's).
TEST(SettingsManager, LoadingRemovesWhatKilledSavesLeft) {
    TempHome home;
    fs::create_directories(home.recordings() / "Recording_1");
    NamedTemporaryChild save, otherFolderSave;
    const fs::path stale = home.recordings() / save.start(home.recordings() / "settings.json");
    const fs::path other =
        home.recordings() / "Recording_1" / otherFolderSave.start(home.recordings() / "Recording_1" / "settings.json");
    save.kill();
    otherFolderSave.kill();
    const fs::path earlier = home.recordings() / ".settings.json.Ab3xYz";
    writeTextMakingFolders(earlier, "{");
    writeTextMakingFolders(home.recordings() / ".video.mov.Ab3xYz", "not a save's");
    for (const fs::path& file : {stale, other, earlier}) setWrittenAgo(file);
    ASSERT_TRUE(fs::exists(stale));
    SettingsManager manager;
    EXPECT_FALSE(fs::exists(stale));
    EXPECT_TRUE(fs::exists(other)) << "only the settings file's folder is looked at";
    EXPECT_TRUE(fs::exists(earlier)) << "only what this version's saves make is taken";
    EXPECT_TRUE(fs::exists(home.recordings() / ".video.mov.Ab3xYz"));
}
