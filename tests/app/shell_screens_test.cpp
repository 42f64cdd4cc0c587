// The shell's own screens offscreen: the splash's entrance and delayed pulse, the
// permission screen's texts and buttons, the settings panel (size, reveal, long path,
// closing mid-walk), the bell and its popover, the menu and the update note. Each named
// state is saved to <build>/grabs/shell/.
#include <gtest/gtest.h>

#include <fstream>

#include <QDesktopServices>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QScrollArea>
#include <QSettings>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include "../model/temp_home.h"
#include "../model/text_file.h"
#include "app/core/notification_bell_view.h"
#include "app/core/notification_view_model.h"
#include "app/core/updater_controller.h"
#include "app/core/url_opener.h"
#include "app/screen_wiring.h"
#include "app/shell/content_view.h"
#include "app/shell/folder_size.h"
#include "app/shell/main_window.h"
#include "app/shell/permission_view.h"
#include "app/shell/settings_overlay.h"
#include "app/shell/settings_view.h"
#include "app/shell/splash_view.h"
#include "model/recordings_folder.h"
#include "platform/worker_pool.h"
#include "shell_test_support.h"
#include "ui/animation.h"
#include "ui/dark_theme.h"
#include "ui/plain_button.h"
#include "ui/theme.h"

namespace {

void setUpKit() {
    static bool done = false;
    if (done) return;
    done = true;
    applyDarkTheme(qtTestApp());
}

// Catches what the views would open.
struct UrlCatcher {
    UrlCatcher() {
        setExternalUrlOpener([this](const QUrl& url) { opened.push_back(url); });
    }
    ~UrlCatcher() { setExternalUrlOpener({}); }
    std::vector<QUrl> opened;
};

struct AnimationsOff {
    AnimationsOff() { Animations::setEnabled(false); }
    ~AnimationsOff() { Animations::setEnabled(true); }
};

// A settings file of the test's for what the notifications keep, gone with its
// folder at the end: made before the model that writes it.
class NotificationSettings {
public:
    QString file() const { return folder_.filePath(QStringLiteral("notifications.ini")); }

private:
    QTemporaryDir folder_;
};

QString labelText(QWidget* root, const char* name) {
    auto* label = root->findChild<QLabel*>(name);
    return label ? label->text() : QString("(missing)");
}

}  // namespace

TEST(SplashView, EntranceEndsShownAndTheGlowPulsesAfterItsDelay) {
    setUpKit();
    AnimationsOff off;
    SplashView splash;
    splash.resize(1280, 800);
    EXPECT_FALSE(splash.appeared());
    splash.show();
    EXPECT_TRUE(splash.appeared());
    EXPECT_FALSE(splash.glowPulse()) << "the pulse waits 0.8 s";
    EXPECT_DOUBLE_EQ(splash.iconScale(), 1.0);
    EXPECT_DOUBLE_EQ(splash.iconOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(splash.titleOpacity(), 1.0);
    EXPECT_DOUBLE_EQ(splash.titleOffset(), 0.0);
    EXPECT_DOUBLE_EQ(splash.glowOpacity(), 1.0);
    // Icon and title form one column centred in the window, 24 px apart.
    EXPECT_NEAR(splash.iconRect().center().x(), 640, 0.5);
    EXPECT_NEAR(splash.titleRect().top() - splash.iconRect().bottom(), 24, 0.01);
    EXPECT_NEAR((splash.iconRect().top() + splash.titleRect().bottom()) / 2, 400, 0.5);
    EXPECT_TRUE(waitUntil([&] { return splash.glowPulse(); }));
    EXPECT_DOUBLE_EQ(splash.glowScale(), 1.08) << "a pulse stands still at its far end with animations off";
    // The icon is drawn in its place: the accent of its lens at the icon's centre-left.
    const QImage image = splash.grab().toImage();
    const QColor backgroundPixel = image.pixelColor(10, 10);
    EXPECT_EQ(backgroundPixel.rgb(), Theme::background().rgb());
    EXPECT_NE(image.pixelColor(splash.iconRect().center().toPoint()).rgb(), backgroundPixel.rgb());
    saveGrab(&splash, "shell", "splash");
}

TEST(SplashView, SplashGoneBeforeThePulseLeavesNoTimerBehind) {
    setUpKit();
    QPointer<SplashView> gone;
    {
        SplashView splash;
        splash.show();
        gone = &splash;
        EXPECT_FALSE(splash.glowPulse()) << "gone before its pulse";
    }
    EXPECT_TRUE(gone.isNull());
    // The delayed pulse had the splash as its context: nothing runs into freed memory
    // when its time comes.
    QElapsedTimer waited;
    waited.start();
    ASSERT_TRUE(waitUntil([&] { return waited.elapsed() > SplashView::kGlowPulseDelayMs + 200; }));
    // A splash made afterwards pulses on its own timer.
    SplashView next;
    next.show();
    EXPECT_FALSE(next.glowPulse());
    EXPECT_TRUE(waitUntil([&] { return next.glowPulse(); }));
}

TEST(PermissionView, ShowsItsTextsAndEachButtonAsksTheModel) {
    setUpKit();
    AnimationsOff off;
    ShellFakes fakes;
    UrlCatcher urls;
    AppViewModel model(fakes.services(), fakes.library());
    fakes.probe.answer(false);
    ASSERT_TRUE(waitUntil([&] { return model.currentMode() == AppMode::permission(); }));
    ContentView view(AppEnvironment{&model, nullptr, nullptr}, ScreenFactories{});
    view.resize(800, 600);
    view.show();
    auto* screen = qobject_cast<PermissionView*>(view.currentScreen());
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(screen->openSetupGuideButton()->text(), "Open Setup Guide");
    EXPECT_EQ(screen->checkAgainButton()->text(), "Check Again");
    EXPECT_GE(screen->openSetupGuideButton()->width(), 200);
    EXPECT_GE(screen->checkAgainButton()->width(), 200);

    // The explanation: each line centred, none wider than 380 px.
    auto* explanation = static_cast<CentredParagraphs*>(screen->explanation());
    const auto lines = explanation->lineRects();
    ASSERT_GE(lines.size(), 2u);
    for (const QRectF& line : lines) {
        EXPECT_LE(line.width(), 380.5);
        EXPECT_NEAR(explanation->mapTo(screen, line.center()).x(), screen->width() / 2.0, 1.0);
    }
    saveGrab(&view, "shell", "permission");

    // "Check Again" without the permission: the same screen, no message, no new probe result.
    QTest::mouseClick(screen->checkAgainButton(), Qt::LeftButton);
    fakes.probe.answer(false);
    flushEvents();
    EXPECT_EQ(view.currentScreen(), screen);
    EXPECT_TRUE(fakes.opened.empty());

    // "Open Setup Guide" refused: the guide opens once; granted: the library follows.
    QTest::mouseClick(screen->openSetupGuideButton(), Qt::LeftButton);
    fakes.probe.answer(false);
    EXPECT_EQ(fakes.opened.size(), 1u);
    QTest::mouseClick(screen->openSetupGuideButton(), Qt::LeftButton);
    fakes.probe.answer(true);
    EXPECT_EQ(model.currentMode(), AppMode::home());
    EXPECT_EQ(fakes.opened.size(), 1u);
}

TEST(SettingsView, ShowsTheFolderItsSizeAndTheVersion) {
    setUpKit();
    AnimationsOff off;
    TempHome home;
    UrlCatcher urls;
    ShellFakes fakes;
    AppViewModel model(fakes.services(), fakes.library());
    const NotificationSettings settings;
    NotificationViewModel notifications({"1.5", settings.file()});
    model.setCurrentMode(AppMode::editing("/rec/A"));
    // A stand-in editor: the real one writes the app's settings into the recordings
    // folder, whose size this test counts.
    ContentView view(AppEnvironment{&model, nullptr, &notifications}, ScreenFactories{});
    view.resize(1280, 800);
    view.show();

    // No recordings folder yet: nothing to count, nothing to reveal.
    model.setShowSettings(true);
    auto* overlay = qobject_cast<SettingsOverlay*>(view.settingsOverlay());
    ASSERT_NE(overlay, nullptr);
    SettingsView* panel = overlay->panel();
    EXPECT_EQ(panel->size(), QSize(420, 380));
    EXPECT_EQ(panel->revealButton()->text(), QString::fromStdString(recordingsDirectory().string()));
    ASSERT_TRUE(waitUntil([&] { return panel->storageSizeText() != "Calculating..."; }));
    EXPECT_EQ(panel->storageSizeText(), "0 bytes");
    QTest::mouseClick(panel->revealButton(), Qt::LeftButton);
    EXPECT_TRUE(urls.opened.empty());
    EXPECT_EQ(labelText(panel, "version"), "1.5");
    EXPECT_EQ(labelText(panel, "build"), SettingsView::buildNumber());

    // Closing and opening again counts again, from "Calculating...".
    writeBytes(home.recordings() / "Recording_1" / "video.mov", 3'000'000);
    QTest::mouseClick(panel->closeButton(), Qt::LeftButton);
    EXPECT_FALSE(model.showSettings());
    model.setShowSettings(true);
    overlay = qobject_cast<SettingsOverlay*>(view.settingsOverlay());
    ASSERT_NE(overlay, nullptr);
    panel = overlay->panel();
    ASSERT_TRUE(waitUntil([&] { return panel->storageSizeText() != "Calculating..."; }));
    EXPECT_EQ(panel->storageSizeText(), "3.0 MB");
    EXPECT_EQ(labelText(panel, "totalSize"), "3.0 MB");
    QTest::mouseClick(panel->revealButton(), Qt::LeftButton);
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0], QUrl::fromLocalFile(QString::fromStdString(home.recordings().string())));
    flushEvents();
    saveGrab(&view, "shell", "overlay");
}

TEST(SettingsView, LongPathStaysOnOneLineShortenedInTheMiddle) {
    setUpKit();
    AnimationsOff off;
    TempHome home;
    // A home folder deep enough that its recordings path cannot fit the panel.
    const std::filesystem::path deep = home.root() / "a-rather-long-folder-name-for-projects" /
                                       "client-work-2026-screen-recordings" / "tutorials-and-walkthroughs-archive";
    std::filesystem::create_directories(deep);
    ::setenv("HOME", deep.c_str(), 1);
    ShellFakes fakes;
    AppViewModel model(fakes.services(), fakes.library());
    SettingsView panel(&model);
    panel.show();
    const QString full = QString::fromStdString(recordingsDirectory().string());
    EXPECT_EQ(panel.revealButton()->text(), full);
    const QString shown = panel.revealButton()->displayedText();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith("Ostraval"));
    EXPECT_TRUE(shown.startsWith(full.left(4)));
    EXPECT_LE(panel.revealButton()->geometry().right(), 420 - 20);
    waitUntil([&] { return panel.storageSizeText() != "Calculating..."; });
    saveGrab(&panel, "shell", "long_path");
}

TEST(SettingsView, ClosedMidWalkDropsTheResult) {
    setUpKit();
    TempHome home;
    for (int i = 0; i < 3000; ++i)
        writeBytes(home.recordings() / ("r" + std::to_string(i % 30)) / std::to_string(i), 1);
    ShellFakes fakes;
    AppViewModel model(fakes.services(), fakes.library());
    for (int i = 0; i < 5; ++i) {
        auto panel = std::make_unique<SettingsView>(&model);
        panel->show();  // starts the walk
        EXPECT_EQ(panel->storageSizeText(), "Calculating...");
        panel.reset();  // gone before it ends
    }
    workerPool().waitForDone();
    flushEvents();
    // A panel that stays gets its answer: the whole folder, untouched by the dropped walks.
    SettingsView stays(&model);
    stays.show();
    ASSERT_TRUE(waitUntil([&] { return stays.storageSizeText() != "Calculating..."; }));
    EXPECT_EQ(stays.storageSizeText(), formatStorageSize(folderSize(recordingsDirectory(), nullptr)));
}

TEST(NotificationBell, DotPulsesUntilThePopoverOpensAndMarksRead) {
    setUpKit();
    AnimationsOff off;
    const NotificationSettings settings;
    const QString file = settings.file();
    // No changelog host: the link goes to the shipped changelog's section.
    const std::filesystem::path changelog =
        std::filesystem::temp_directory_path() / ("CHANGELOG-" + Uuid::generate().toString() + ".md");
    std::ofstream(changelog) << "## Dorlan\n";
    NotificationViewModel model({"1.5", file, QString::fromStdString(changelog.string())});
    QWidget header;
    header.resize(200, 60);
    header.setAutoFillBackground(true);
    header.setPalette(QPalette(Theme::surface()));
    auto* bell = new NotificationBellView(&model, &header);
    bell->move(150, 16);
    header.show();
    EXPECT_TRUE(bell->isDotShown());
    EXPECT_TRUE(bell->isPulsing());
    EXPECT_DOUBLE_EQ(bell->dotOpacity(), 0.4);
    saveGrab(&header, "shell", "bell_unread");

    QTest::mouseClick(bell, Qt::LeftButton);
    ASSERT_TRUE(bell->showPopover());
    EXPECT_FALSE(model.hasUnread());
    EXPECT_FALSE(bell->isDotShown());
    EXPECT_EQ(QSettings(file, QSettings::IniFormat).value("readNotificationIDs").toStringList(),
              QStringList{"1.5.0-dorlan"});
    NotificationPopover* popover = bell->popover();
    EXPECT_EQ(popover->width(), 260);
    EXPECT_NE(popover->findChild<QWidget*>("1.5.0-dorlan"), nullptr);
    // Centred under the bell, its arrow's tip just below the bell's middle.
    const QPoint bellBottom = bell->mapToGlobal(QPoint(NotificationBellView::kSize / 2, bell->height()));
    EXPECT_EQ(popover->x() + popover->arrowX(), bellBottom.x());
    EXPECT_EQ(popover->x() + popover->width() / 2, bellBottom.x());
    EXPECT_EQ(popover->y(), bellBottom.y() + 2);
    EXPECT_TRUE(popover->mask().contains(QPoint(popover->arrowX(), 2)));  // the arrow
    EXPECT_FALSE(popover->mask().contains(QPoint(3, 2)));                 // beside it: cut away
    auto* link = popover->findChild<PlainButton*>("readMore");
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isVisible());
    EXPECT_LE(link->mapTo(popover, QPoint(0, link->height())).y() + 12, popover->height());  // not cut off
    saveGrab(popover, "shell", "popover_full");
    std::filesystem::remove(changelog);

    QTest::mouseClick(bell, Qt::LeftButton);  // a second press closes it
    EXPECT_TRUE(waitUntil([&] { return !bell->showPopover(); }));

    const NotificationSettings noneSettings;
    NotificationViewModel none({"1.6", noneSettings.file()});
    NotificationBellView emptyBell(&none);
    emptyBell.show();
    EXPECT_FALSE(emptyBell.isDotShown());
    emptyBell.togglePopover();
    ASSERT_NE(emptyBell.popover(), nullptr);
    auto* text = emptyBell.popover()->findChild<QLabel*>("noNotifications");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(), "No notifications");
    // 16 px of padding on every side of the text, under the arrow.
    const QRect panel = emptyBell.popover()->panelRect();
    EXPECT_EQ(text->geometry().left() - panel.left(), 16);
    EXPECT_EQ(text->geometry().top() - panel.top(), 16);
    EXPECT_EQ(panel.bottom() - text->geometry().bottom(), 16);
    EXPECT_GE(text->height(), QFontMetrics(text->font()).height());
    saveGrab(emptyBell.popover(), "shell", "popover_empty");
}

TEST(NotificationBell, ReadMoreOpensTheChangelog) {
    setUpKit();
    UrlCatcher urls;
    const NotificationSettings settings;
    const QString file = settings.file();
    QSettings(file, QSettings::IniFormat).setValue("changelogHost", "ostraval.example");
    NotificationViewModel model({"1.5", file});
    NotificationBellView bell(&model);
    bell.show();
    bell.togglePopover();
    ASSERT_NE(bell.popover(), nullptr);
    auto* link = bell.popover()->findChild<PlainButton*>("readMore");
    ASSERT_NE(link, nullptr);
    EXPECT_EQ(link->text(), "Read more →");
    QTest::mouseClick(link, Qt::LeftButton);
    ASSERT_EQ(urls.opened.size(), 1u);
    EXPECT_EQ(urls.opened[0].toString(), "https://ostraval.example/changelog/dorlan");
}

TEST(MainWindow, MenuCommandsAndTheUpdateNote) {
    setUpKit();
    AnimationsOff off;
    TempHome home;
    ShellFakes fakes;
    AppViewModel model(fakes.services(), fakes.library());
    const NotificationSettings settings;
    NotificationViewModel notifications({"1.5", settings.file()});
    UpdaterController updater;
    MainWindow window(AppEnvironment{&model, nullptr, &notifications}, wiredScreenFactories(), &updater);
    window.resize(1280, 800);
    window.show();
    // The minimum is the content's: 800 × 600 below the menu bar.
    window.resize(400, 300);
    QCoreApplication::processEvents();
    EXPECT_GE(window.contentView()->width(), 800);
    EXPECT_GE(window.contentView()->height(), 600);
    EXPECT_EQ(window.minimumSize(), QSize(800, 600 + window.menuBar()->height()));
    window.resize(1280, 800);

    // The menu's items, in order: updates, settings, quit, in groups of their own.
    ASSERT_EQ(window.menuBar()->actions().size(), 1);
    EXPECT_EQ(window.menuBar()->actions()[0]->text(), "Ostraval");
    const QList<QAction*> items = window.menuBar()->actions()[0]->menu()->actions();
    struct Item {
        QAction* action;
        const char* text;
        QKeySequence keys;
    } const expected[] = {{window.checkForUpdatesAction(), "Check for Updates...", QKeySequence()},
                          {nullptr, "", QKeySequence()},
                          {window.settingsAction(), "Settings...", QKeySequence("Ctrl+,")},
                          {nullptr, "", QKeySequence()},
                          {window.quitAction(), "Quit", QKeySequence("Ctrl+Q")}};
    ASSERT_EQ(items.size(), qsizetype(std::size(expected)));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        SCOPED_TRACE(expected[i].text);
        QAction* item = items[qsizetype(i)];
        EXPECT_EQ(item->isSeparator(), expected[i].action == nullptr);
        if (expected[i].action) {
            EXPECT_EQ(item, expected[i].action);
        }
        EXPECT_EQ(item->text(), expected[i].text);
        EXPECT_EQ(item->shortcut(), expected[i].keys);
    }

    // While the settings overlay is shown the menu bar takes nothing; Quit's
    // shortcut stays with the window.
    window.settingsAction()->trigger();
    EXPECT_TRUE(model.showSettings());
    EXPECT_FALSE(window.menuBar()->isEnabled());
    saveGrab(&window, "shell", "settings_over_menu_bar");
    window.settingsAction()->trigger();  // again: nothing changes
    EXPECT_TRUE(model.showSettings());
    model.setShowSettings(false);
    EXPECT_TRUE(window.menuBar()->isEnabled());

    window.checkForUpdatesAction()->trigger();
    ASSERT_NE(updater.note(), nullptr);
    EXPECT_EQ(updater.note()->text(), "Ostraval is updated by your system's package manager.");
    window.checkForUpdatesAction()->trigger();  // a second check raises the same note
    EXPECT_EQ(window.findChildren<QMessageBox*>().size(), 1);
    saveGrab(updater.note(), "shell", "update_note");
    updater.note()->accept();
}
