// ContentView with fake screens: the screen follows the mode, a left screen is
// destroyed, the editor is made fresh at every opening, a screen may change the mode
// from its own button, and the settings overlay leaves the screen under it alone.
#include <gtest/gtest.h>

#include <QPushButton>
#include <QTest>

#include "app/core/notification_view_model.h"
#include "app/shell/content_view.h"
#include "app/shell/permission_view.h"
#include "app/shell/splash_view.h"
#include "shell_test_support.h"

namespace {

// Screens that record how often each kind was made; the home screen's button opens
// the recording screen and then writes to its own label, as real handlers do.
struct FakeScreens {
    int homes = 0;
    int recordings = 0;
    int editors = 0;
    std::vector<std::filesystem::path> editedFolders;

    ScreenFactories factories() {
        ScreenFactories f;
        f.home = [this](const AppEnvironment& env) {
            ++homes;
            auto* screen = new QWidget;
            screen->setObjectName("home");
            auto* button = new QPushButton("New Recording", screen);
            button->setObjectName("newRecording");
            button->setGeometry(10, 10, 200, 40);
            QObject::connect(button, &QPushButton::clicked, button, [button, model = env.appViewModel] {
                model->setCurrentMode(AppMode::recording());
                button->setText("pressed");  // the handler goes on after the mode changed
            });
            return screen;
        };
        f.recording = [this](const AppEnvironment&) {
            ++recordings;
            auto* screen = new QWidget;
            screen->setObjectName("recording");
            return screen;
        };
        f.editing = [this](const AppEnvironment&, const std::filesystem::path& folder) {
            ++editors;
            editedFolders.push_back(folder);
            auto* screen = new QWidget;
            screen->setObjectName("editing");
            return screen;
        };
        return f;
    }
};

struct Fixture {
    ShellFakes fakes;
    FakeScreens screens;
    std::unique_ptr<AppViewModel> model;
    std::unique_ptr<NotificationViewModel> notifications;
    std::unique_ptr<ContentView> view;

    Fixture() {
        qtTestApp();
        model = std::make_unique<AppViewModel>(fakes.services(), fakes.library());
        notifications = std::make_unique<NotificationViewModel>(
            NotificationViewModel::Options{"1.5", QString::fromStdString(settingsFile())});
        view = std::make_unique<ContentView>(AppEnvironment{model.get(), nullptr, notifications.get()},
                                             screens.factories());
        view->resize(1280, 800);
        view->show();
    }
    static std::string settingsFile() {
        return (std::filesystem::temp_directory_path() / ("shell-content-" + Uuid::generate().toString() + ".ini"))
            .string();
    }
};

}  // namespace

TEST(ContentView, ShowsTheScreenOfEachModeAndDestroysTheOneItLeaves) {
    Fixture f;
    EXPECT_NE(qobject_cast<SplashView*>(f.view->currentScreen()), nullptr);

    struct Step {
        AppMode mode;
        const char* screen;  // object name, or null for the shell's own screens
    };
    const Step steps[] = {{AppMode::permission(), nullptr},
                          {AppMode::home(), "home"},
                          {AppMode::recording(), "recording"},
                          {AppMode::editing("/rec/A"), "editing"},
                          {AppMode::home(), "home"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.mode.describe().toStdString());
        QPointer<QWidget> before = f.view->currentScreen();
        f.model->setCurrentMode(step.mode);
        QWidget* now = f.view->currentScreen();
        ASSERT_NE(now, nullptr);
        EXPECT_NE(now, before.data());
        if (step.screen) EXPECT_EQ(now->objectName(), step.screen);
        else EXPECT_NE(qobject_cast<PermissionView*>(now), nullptr);
        EXPECT_TRUE(now->isVisible());
        EXPECT_EQ(now->geometry(), f.view->rect());
        flushEvents();
        EXPECT_TRUE(before.isNull()) << "the screen left behind is destroyed";
    }
    EXPECT_EQ(f.screens.homes, 2);
}

TEST(ContentView, EditorIsFreshAtEveryOpeningAndEqualModesRebuildNothing) {
    Fixture f;
    f.model->setCurrentMode(AppMode::editing("/rec/A"));
    QPointer<QWidget> first = f.view->currentScreen();
    f.model->setCurrentMode(AppMode::editing("/rec/A"));  // the same mode again
    f.model->showLibrary();
    f.model->showLibrary();
    EXPECT_EQ(f.screens.homes, 1);
    f.model->setCurrentMode(AppMode::editing("/rec/A"));
    f.model->setCurrentMode(AppMode::editing("/rec/B"));
    EXPECT_EQ(f.screens.editors, 3);
    EXPECT_EQ(f.screens.editedFolders, (std::vector<std::filesystem::path>{"/rec/A", "/rec/A", "/rec/B"}));
    flushEvents();
    EXPECT_TRUE(first.isNull());
}

TEST(ContentView, ScreenMayChangeTheModeFromItsOwnButton) {
    Fixture f;
    f.model->setCurrentMode(AppMode::home());
    auto* button = f.view->currentScreen()->findChild<QPushButton*>("newRecording");
    ASSERT_NE(button, nullptr);
    QPointer<QWidget> home = f.view->currentScreen();
    QTest::mouseClick(button, Qt::LeftButton);  // ASan reports it if the screen died in the handler
    EXPECT_EQ(f.view->currentScreen()->objectName(), "recording");
    flushEvents();
    EXPECT_TRUE(home.isNull());
}

TEST(ContentView, SettingsOverlayLaysOverTheEditorAndLeavesItAsItWas) {
    Fixture f;
    f.model->setCurrentMode(AppMode::editing("/rec/A"));
    QWidget* editor = f.view->currentScreen();
    f.model->setShowSettings(true);
    QWidget* overlay = f.view->settingsOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), f.view->rect());
    f.model->setShowSettings(true);  // "Settings..." again changes nothing
    EXPECT_EQ(f.view->settingsOverlay(), overlay);

    // A click on the panel keeps it; a click on the darkened area closes it.
    QWidget* panel = overlay->findChild<QWidget*>("settingsPanel");
    ASSERT_NE(panel, nullptr);
    QTest::mouseClick(overlay, Qt::LeftButton, {}, panel->geometry().center());
    EXPECT_TRUE(f.model->showSettings());
    QTest::mouseClick(overlay, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_FALSE(f.model->showSettings());
    EXPECT_TRUE(waitUntil([&] { return f.view->settingsOverlay() == nullptr; }));
    EXPECT_EQ(f.view->currentScreen(), editor);
    EXPECT_EQ(f.screens.editors, 1);
}

TEST(ContentView, ActivationProbesAgainOnlyOnThePermissionScreen) {
    Fixture f;
    for (const AppMode& mode :
         {AppMode::home(), AppMode::recording(), AppMode::editing("/rec/A"), AppMode::permission()}) {
        SCOPED_TRACE(mode.describe().toStdString());
        f.model->setCurrentMode(mode);
        const int asked = f.fakes.probe.asked;
        f.view->handleActivationChange(false);
        f.view->handleActivationChange(true);
        EXPECT_EQ(f.fakes.probe.asked - asked, mode == AppMode::permission() ? 1 : 0);
    }
    f.fakes.probe.answer(false);  // the start-up probe, late: nothing moves
    f.fakes.probe.answer(false);  // the re-check: still no permission
    EXPECT_EQ(f.model->currentMode(), AppMode::permission());
}
