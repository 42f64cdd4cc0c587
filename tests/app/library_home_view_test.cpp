// HomeView on the offscreen platform: header and empty state, cards with pictures,
// placeholder and letterbox, hover, clicks and keys, the selection bar, the context
// menu, the four alerts and the rename cycle, columns, and a screen that goes while
// its pictures are being made. Grabs go to <build>/grabs/library/.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <QAction>
#include <QDesktopServices>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QTest>
#include <QScrollBar>
#include <QSignalSpy>
#include <QThreadPool>

#include "../ui/widget_test_support.h"
#include "app/core/notification_view_model.h"
#include "app/library/home_grid_view.h"
#include "app/library/home_selection_bar.h"
#include "app/library/home_view.h"
#include "app/library/home_view_model.h"
#include "app/library/thumbnail_loader.h"
#include "library_home_fixture.h"
#include "ui/animation.h"
#include "ui/plain_button.h"
#include "ui/theme.h"

namespace fs = std::filesystem;
using namespace library_test;

namespace {

// Portrait pictures for "Portrait…" folders, the usual fake otherwise.
QImage picture(const fs::path& folder) {
    // rfind at position 0 matches only at the start, so this is a prefix test: "Portrait" matches,
    // "My Portrait" does not. The 90×160 image is taller than wide, unlike the 320×180 fakes.
    if (folder.filename().string().rfind("Portrait", 0) == 0) {
        QImage image(90, 160, QImage::Format_ARGB32_Premultiplied);
        image.fill(colourFor(folder));
        return image;
    }
    // Other folders fall through to the fixture's maker, so "Broken…" folders still yield an empty
    // image.
    return fakePicture(folder);
}

// A HomeView shown on its own, over a model of a temporary recordings folder, with a notification
// model beside it. Recordings are made and listed before the view exists. The view is then shown
// at the given size, and pending events are flushed before any test measures it.
struct Screen {
    TempFolder temp;
    std::unique_ptr<LibraryModel> library;
    std::unique_ptr<NotificationViewModel> notifications;
    std::unique_ptr<HomeView> view;

    // Recordings named in order of age (the first is the oldest).
    explicit Screen(std::vector<std::string> names, QSize size = QSize(1280, 800),
                    ThumbnailLoader::Generator generator = picture) {
        qtTestApp();
        applyDarkTheme(*qApp);
        Animations::setEnabled(false);
        // The date is raised by three days before each recording. The first is made at 1000 +
        // 259200 = 260200 and the second at 519400, so the first name stays the oldest.
        double date = 1000.0;
        for (const auto& name : names) makeRecording(root(), name, date += 86400 * 3, 61.5);
        library = std::make_unique<LibraryModel>(root());
        library->showLibrary();
        // The notification model is given a version string and a settings file path inside the
        // temporary folder.
        notifications = std::make_unique<NotificationViewModel>(NotificationViewModel::Options{
            QStringLiteral("1.5"), QString::fromStdString((temp.root() / "settings.ini").string())});
        // The view model is made with new and handed to the view. The test keeps no pointer of its
        // own and reaches it through viewModel(). The generator decides each card's picture.
        auto* model = new HomeViewModel(&library->model, std::move(generator));
        view = std::make_unique<HomeView>(AppEnvironment{&library->model, nullptr, notifications.get()}, model);
        view->resize(size);
        view->show();
        flushEvents();
    }
    fs::path root() const { return temp.root() / "Ostraval"; }
    AppViewModel& app() { return library->model; }
    HomeViewModel& home() { return *view->viewModel(); }
    HomeGridView& grid() { return *view->grid(); }
    const RecordingItem& item(const std::string& name) { return library->item(name); }
    // Index of a named recording in listed order, the same index cardRect takes. Returns -1 when
    // no listed recording has that folder name.
    int indexOf(const std::string& name) {
        const auto& items = app().recordings();
        for (int i = 0; i < int(items.size()); ++i)
            if (items[std::size_t(i)].url.filename() == name) return i;
        return -1;
    }
    // The card's centre in grid coordinates, rounded to whole pixels for QTest's mouse events.
    QPoint cardCentre(const std::string& name) { return grid().cardRect(indexOf(name)).center().toPoint(); }
    void click(const std::string& name, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        QTest::mouseClick(&grid(), Qt::LeftButton, modifiers, cardCentre(name));
    }
    // Waits for one picture per listed recording with no run in progress. A "Broken…" folder never
    // gets a picture, so with one listed this wait can only time out; the cards test waits for its
    // own count instead.
    bool allPictures() {
        return waitUntil([&] {
            return home().thumbnails()->count() == int(app().recordings().size()) && !home().thumbnails()->isRunning();
        });
    }
    QImage grabGrid() { return grid().grab().toImage(); }
    void grab(const char* state) { saveGrab(*view, QStringLiteral("library"), QString::fromLatin1(state)); }
};

// Compares red, green and blue one by one and ignores alpha. With the default tolerance of 6,
// (100, 100, 100) is near (106, 94, 100) but not near (107, 100, 100).
bool near(QColor a, QColor b, int tolerance = 6) {
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
           std::abs(a.blue() - b.blue()) <= tolerance;
}

// Polls until the getter returns a visible box, then returns whatever it gives. After a timeout
// that may be null, which is why callers assert on the result.
QMessageBox* waitForBox(const std::function<QMessageBox*()>& get) {
    waitUntil([&] { return get() && get()->isVisible(); });
    return get();
}

// The first of the box's buttons with exactly this text, or nullptr if none matches.
QAbstractButton* buttonNamed(QMessageBox* box, const QString& text) {
    for (QAbstractButton* button : box->buttons())
        if (button->text() == text) return button;
    return nullptr;
}

// The rename prompt is a plain dialog, so its buttons are searched among all its descendants
// instead of a message box's button list.
QAbstractButton* buttonNamed(QDialog* dialog, const QString& text) {
    for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
        if (button->text() == text) return button;
    return nullptr;
}

}  // namespace

// Collects the file URLs handed to QDesktopServices while it is installed as the handler, so
// revealing opens no real file manager.
class LibraryUrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// With no recordings the view shows the empty state, with its own New Recording button beside the
// header's. Each button's click is checked against the app model.
TEST(HomeView, EmptyStateWithHeaderButtons) {
    Screen s({});
    EXPECT_TRUE(s.view->isEmptyStateShown());
    auto* header = s.view->findChild<QLabel*>();
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(s.view->newRecordingButton()->text(), "New Recording");
    EXPECT_EQ(s.view->emptyStateButton()->text(), "New Recording");
    bool noRecordings = false, startText = false;
    for (auto* label : s.view->findChildren<QLabel*>()) {
        // Labels must match by text and also be visible, so a hidden label with the same text does
        // not count.
        noRecordings |= label->text() == "No Recordings" && label->isVisible();
        startText |= label->text() == "Start a new recording to get going." && label->isVisible();
    }
    EXPECT_TRUE(noRecordings);
    EXPECT_TRUE(startText);
    // Showing an empty library does not create the recordings folder.
    EXPECT_FALSE(fs::exists(s.root())) << "nothing is created";
    s.grab("empty");

    QTest::mouseClick(s.view->settingsButton(), Qt::LeftButton);
    EXPECT_TRUE(s.app().showSettings());
    QTest::mouseClick(s.view->emptyStateButton(), Qt::LeftButton);
    EXPECT_EQ(s.app().currentMode(), AppMode::recording());
    // The mode is put back on home first. Otherwise the header button's effect could not be told
    // apart from the empty-state button's.
    s.app().setCurrentMode(AppMode::home());
    QTest::mouseClick(s.view->newRecordingButton(), Qt::LeftButton);
    EXPECT_EQ(s.app().currentMode(), AppMode::recording());
}

// Of the four folders, "Broken" yields no picture, so three are expected. Pixels are probed 90
// logical pixels below each card's top: in the middle for the picture, and 20 from a side for the
// letterbox bars.
TEST(HomeView, CardsShowPicturesPlaceholdersAndLetterboxedPortraits) {
    Screen s({"Recording_2026-12-01_10-00-00", "Portrait", "Broken",
              "A very long folder name that goes on and on and does not fit on one line of a card"});
    EXPECT_FALSE(s.view->isEmptyStateShown());
    // The count of 3 is written out instead of calling allPictures, which would wait for a fourth
    // picture that never comes.
    ASSERT_TRUE(waitUntil([&] { return s.home().thumbnails()->count() == 3 && !s.home().thumbnails()->isRunning(); }));
    flushEvents();
    const QImage shot = s.grabGrid();
    // cardRect is in logical pixels. Multiplying by the grab's device pixel ratio finds the same
    // spot in the image.
    const double dpr = shot.devicePixelRatio();
    auto pixel = [&](QPointF p) { return shot.pixelColor((p * dpr).toPoint()); };

    const QRectF landscape = s.grid().cardRect(s.indexOf("Recording_2026-12-01_10-00-00"));
    EXPECT_TRUE(near(pixel(landscape.topLeft() + QPointF(landscape.width() / 2, 90)),
                     colourFor(s.item("Recording_2026-12-01_10-00-00").url)));
    // Portrait: its colour in the middle, the surface at the sides.
    const QRectF portrait = s.grid().cardRect(s.indexOf("Portrait"));
    EXPECT_TRUE(near(pixel(portrait.topLeft() + QPointF(portrait.width() / 2, 90)), colourFor(s.item("Portrait").url)));
    // The portrait picture is letterboxed, so points 20 pixels in from either side of the card
    // must show the surface colour, not the picture.
    EXPECT_TRUE(near(pixel(portrait.topLeft() + QPointF(20, 90)), Theme::surface()));
    EXPECT_TRUE(near(pixel(portrait.topLeft() + QPointF(portrait.width() - 20, 60)), Theme::surface()));
    // No picture: the surface (with the placeholder symbol in the middle).
    const QRectF broken = s.grid().cardRect(s.indexOf("Broken"));
    EXPECT_TRUE(near(pixel(broken.topLeft() + QPointF(20, 90)), Theme::surface()));
    EXPECT_EQ(s.home().thumbnails()->thumbnail(s.item("Broken").url), nullptr);
    s.grab("thumbnails");

    // The failed picture is tried again by the next run.
    s.home().loadThumbnails();
    // This is checked straight after the call, before any event is processed, so the call itself
    // has to start the run.
    EXPECT_TRUE(s.home().thumbnails()->isRunning());
    // The run is allowed to finish so no decode is still going when the screen is destroyed.
    waitUntil([&] { return !s.home().thumbnails()->isRunning(); });
}

// With animations off, hoverProgress is expected to be exactly 1.0 as soon as the hovered id is
// set.
TEST(HomeView, HoverLooksAndPointer) {
    Screen s({"A", "B"});
    const Uuid a = s.item("A").id;
    QTest::mouseMove(&s.grid(), s.cardCentre("A"));
    ASSERT_TRUE(waitUntil([&] { return s.home().hoveredItemID() == a; }));
    EXPECT_EQ(s.grid().hoverProgress(a), 1.0);
    EXPECT_EQ(s.grid().cursor().shape(), Qt::PointingHandCursor);
    s.allPictures();
    s.grab("hover");
    // The gap between cards hovers nothing.
    const QRectF first = s.grid().cardRect(0);
    // A point 7 pixels right of the first card's right edge, at its vertical centre, falls in the
    // gap before the next card. It must clear the hovered id and restore the arrow pointer.
    QTest::mouseMove(&s.grid(), QPoint(int(first.right() + 7), int(first.center().y())));
    ASSERT_TRUE(waitUntil([&] { return !s.home().hoveredItemID(); }));
    EXPECT_EQ(s.grid().cursor().shape(), Qt::ArrowCursor);
}

// A Ctrl-click starts a selection and shows the bar, and plain clicks then toggle instead of
// opening. Select All turns into Deselect All once every card is selected. Its second click
// empties the selection and hides the bar.
TEST(HomeView, ClicksSelectOrOpenAndTheBarFollows) {
    Screen s({"A", "B", "C"});
    s.allPictures();
    HomeSelectionBar* bar = s.view->selectionBar();
    EXPECT_FALSE(bar->isVisible());

    s.click("A", Qt::ControlModifier);
    EXPECT_EQ(s.home().selectedItems(), std::set<Uuid>{s.item("A").id});
    EXPECT_TRUE(bar->isVisible());
    EXPECT_EQ(bar->countLabel()->text(), "1 selected");
    EXPECT_EQ(bar->selectAllButton()->text(), "Select All");
    s.click("B");  // a plain click with a selection toggles
    EXPECT_EQ(bar->countLabel()->text(), "2 selected");
    EXPECT_EQ(s.app().currentMode(), AppMode::home());
    flushEvents();
    s.grab("selection");
    // The bar sits at the bottom of the view: its lower edge is within 40 pixels of the view's
    // height.
    EXPECT_GT(bar->geometry().bottom(), s.view->height() - 40);

    QTest::mouseClick(bar->selectAllButton(), Qt::LeftButton);
    EXPECT_EQ(bar->countLabel()->text(), "3 selected");
    EXPECT_EQ(bar->selectAllButton()->text(), "Deselect All");
    QTest::mouseClick(bar->selectAllButton(), Qt::LeftButton);
    EXPECT_TRUE(s.home().selectedItems().empty());
    EXPECT_FALSE(bar->isVisible());

    s.click("C", Qt::ControlModifier);
    // The bar's close button empties the selection just as Deselect All does.
    QTest::mouseClick(bar->closeButton(), Qt::LeftButton);
    EXPECT_TRUE(s.home().selectedItems().empty());

    // Nothing selected: a click opens the editor; a double click opens it once.
    QSignalSpy modes(&s.app(), &AppViewModel::currentModeChanged);
    QTest::mouseDClick(&s.grid(), Qt::LeftButton, Qt::NoModifier, s.cardCentre("B"));
    s.click("B");
    EXPECT_EQ(s.app().currentMode(), AppMode::editing(s.item("B").url));
    EXPECT_EQ(modes.count(), 1);
}

// Keys are sent to the grid after activateWindow. The steps run on one screen in order, so each
// begins from the previous step's selection. Escape clears what Ctrl+A selected, and the last
// Ctrl+A clears because all three cards are selected.
TEST(HomeView, KeysActOnTheSelectionUnlessAnAlertOrFieldHasThem) {
    Screen s({"A", "B", "C"});
    s.view->activateWindow();
    QWidget* target = &s.grid();
    struct Step {
        const char* name;
        int key;
        Qt::KeyboardModifiers modifiers;
        int selectedAfter;
        bool batchAlert;
    };
    const Step steps[] = {
        {"A alone", Qt::Key_A, Qt::NoModifier, 0, false},
        {"Escape with nothing", Qt::Key_Escape, Qt::NoModifier, 0, false},
        {"Backspace with nothing", Qt::Key_Backspace, Qt::NoModifier, 0, false},
        {"Ctrl+A selects all", Qt::Key_A, Qt::ControlModifier, 3, false},
        {"Escape clears", Qt::Key_Escape, Qt::NoModifier, 0, false},
        {"Ctrl+Shift+A selects all", Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier, 3, false},
        {"Ctrl+A again clears", Qt::Key_A, Qt::ControlModifier, 0, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        QTest::keyClick(target, Qt::Key(step.key), step.modifiers);
        EXPECT_EQ(int(s.home().selectedItems().size()), step.selectedAfter);
        EXPECT_EQ(s.home().showBatchDeleteAlert(), step.batchAlert);
    }

    // Backspace (and Delete) with a selection ask about it.
    for (int key : {Qt::Key_Backspace, Qt::Key_Delete}) {
        // One card is selected so Backspace and Delete have something to ask about.
        s.click("A", Qt::ControlModifier);
        QTest::keyClick(target, Qt::Key(key));
        QMessageBox* box = waitForBox([&] { return s.view->batchDeleteAlert(); });
        ASSERT_NE(box, nullptr);
        EXPECT_EQ(box->text(), "Delete 1 Recording?");
        EXPECT_EQ(box->informativeText(), "1 recording will be permanently deleted.");
        EXPECT_TRUE(box->isModal() || box->windowModality() == Qt::WindowModal);
        // While it is open, the library's keys do nothing.
        QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
        EXPECT_EQ(s.home().selectedItems().size(), 1u);
        QTest::mouseClick(buttonNamed(box, "Cancel"), Qt::LeftButton);
        EXPECT_TRUE(waitUntil([&] { return !s.view->batchDeleteAlert(); }));
        EXPECT_FALSE(s.home().showBatchDeleteAlert());
        EXPECT_TRUE(fs::exists(s.item("A").url));
        // The selection is emptied so both rounds start from the same single Ctrl-click.
        s.home().clearSelection();
    }

    // Keys typed into the rename field stay there.
    s.click("B", Qt::ControlModifier);
    // B is selected and the prompt is opened for C. Any key that leaked to the library would
    // change the selection or raise the batch alert.
    s.home().beginRename(s.item("C"));
    ASSERT_TRUE(waitUntil([&] { return s.view->renameField() != nullptr; }));
    QLineEdit* field = s.view->renameField();
    EXPECT_EQ(field->text(), "C");
    QTest::keyClick(field, Qt::Key_End);
    // Typed after End, the text goes from "C" to "Cxy". Backspace makes it "Cx", then Ctrl+A and
    // Delete empty it.
    QTest::keyClicks(field, "xy");
    QTest::keyClick(field, Qt::Key_Backspace);
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(s.home().renameText(), "") << "Ctrl+A selected the text, Delete removed it";
    EXPECT_EQ(s.home().selectedItems().size(), 1u);
    EXPECT_FALSE(s.home().showBatchDeleteAlert());
}

// With A already selected, the menu is opened for B, and its entries act on B alone.
TEST(HomeView, ContextMenuRenamesRevealsAndDeletesOneCard) {
    Screen s({"A", "B"});
    s.allPictures();
    s.click("A", Qt::ControlModifier);
    s.view->showContextMenu(s.item("B"), s.view->mapToGlobal(s.cardCentre("B")));
    QMenu* menu = s.view->contextMenu();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction* action : menu->actions()) texts << (action->isSeparator() ? QStringLiteral("|") : action->text());
    EXPECT_EQ(texts, (QStringList{"Rename\u2026", "Show in File Manager", "|", "Delete\u2026"}));
    // Index 3 is Delete…, after the separator at 2, and it is the entry marked destructive.
    EXPECT_TRUE(DestructiveMenu::isDestructive(menu->actions()[3]));
    EXPECT_FALSE(DestructiveMenu::isDestructive(menu->actions()[0]));
    saveGrab(*menu, QStringLiteral("library"), QStringLiteral("context-menu"));
    {
        // The divider stands out from the menu's background: the brightest row of
        // its slot against the menu just above the slot, in the middle of the menu.
        const QImage image = menu->grab().toImage();
        const QRect slot = menu->actionGeometry(menu->actions()[2]);
        const int x = slot.center().x();
        const int background = qGray(image.pixel(x, slot.top() - 2));
        int line = background;
        for (int y = slot.top(); y <= slot.bottom(); ++y) line = std::max(line, qGray(image.pixel(x, y)));
        EXPECT_GE(line - background, 20) << "divider " << line << " on " << background;
    }

    LibraryUrlCatcher urls;
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &urls, "open");
    menu->actions()[1]->trigger();
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(urls.urls.size(), 1u);
    // Show in File Manager reveals the recordings root, the folder that contains B.
    EXPECT_EQ(urls.urls[0].toLocalFile().toStdString(), s.root().string());
    menu->close();

    // "Delete…" asks about that card only; the selection stays.
    s.view->showContextMenu(s.item("B"), s.view->mapToGlobal(s.cardCentre("B")));
    s.view->contextMenu()->actions()[3]->trigger();
    QMessageBox* box = waitForBox([&] { return s.view->deleteAlert(); });
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete Recording?");
    EXPECT_EQ(box->informativeText(), "\"B\" will be permanently deleted.");
    QStringList buttons;
    for (QAbstractButton* b : box->buttons()) buttons << b->text();
    // The buttons are sorted so only which buttons exist is compared here; their order is checked
    // in the confirmation test.
    buttons.sort();
    EXPECT_EQ(buttons, (QStringList{"Cancel", "Delete"}));
    saveGrab(*box, QStringLiteral("library"), QStringLiteral("alert-delete"));
    const fs::path b = s.item("B").url;
    // Deleting through the alert removes B's folder, reloads to one listed recording and clears
    // the pending item.
    QTest::mouseClick(buttonNamed(box, "Delete"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !s.view->deleteAlert(); }));
    EXPECT_FALSE(fs::exists(b));
    EXPECT_EQ(s.app().recordings().size(), 1u);
    EXPECT_FALSE(s.home().itemToDelete());
}

// Both delete confirmations list Cancel first and make it the default and the
// escape button: Return and Escape close them without deleting.
TEST(HomeView, DeleteAlertsPutCancelFirstAndKeysNeverDelete) {
    // Runs the single and the batch confirmation, each answered with Return, Enter or Escape on a
    // fresh two-recording screen. Every key must close the box with both folders still on disk and
    // both still listed.
    struct Alert {
        const char* name;
        std::function<void(Screen&)> open;
        std::function<QMessageBox*(Screen&)> box;
    };
    const Alert alerts[] = {
        {"single", [](Screen& s) { s.home().beginDelete(s.item("B")); },
         [](Screen& s) { return s.view->deleteAlert(); }},
        {"batch",
         [](Screen& s) {
             s.click("A", Qt::ControlModifier);
             s.click("B", Qt::ControlModifier);
             QTest::mouseClick(s.view->selectionBar()->deleteButton(), Qt::LeftButton);
         },
         [](Screen& s) { return s.view->batchDeleteAlert(); }},
    };
    for (const Alert& alert : alerts)
        for (Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Escape}) {
            SCOPED_TRACE(std::string(alert.name) + " " + QKeySequence(key).toString().toStdString());
            Screen s({"A", "B"});
            alert.open(s);
            QMessageBox* box = waitForBox([&] { return alert.box(s); });
            ASSERT_NE(box, nullptr);
            QAbstractButton* cancel = buttonNamed(box, "Cancel");
            QAbstractButton* remove = buttonNamed(box, "Delete");
            ASSERT_TRUE(cancel && remove);
            // Positions are compared in the box's own coordinates: Cancel's left edge must lie
            // left of Delete's.
            EXPECT_LT(cancel->mapTo(box, QPoint(0, 0)).x(), remove->mapTo(box, QPoint(0, 0)).x());
            EXPECT_EQ(box->defaultButton(), cancel);
            EXPECT_EQ(box->escapeButton(), cancel);
            // Only the Return round saves a grab, so each alert is saved once.
            if (key == Qt::Key_Return)
                saveGrab(*box, QStringLiteral("library"), QString("alert-%1-cancel-first").arg(alert.name));
            QTest::keyClick(box, key);
            ASSERT_TRUE(waitUntil([&] { return !alert.box(s); }));
            EXPECT_TRUE(fs::exists(s.root() / "A"));
            EXPECT_TRUE(fs::exists(s.root() / "B"));
            EXPECT_EQ(s.app().recordings().size(), 2u);
        }
}

// The error alert is wide enough for the usual messages in two lines; a long name
// the file system refused is shortened in its middle.
TEST(HomeView, ErrorAlertFitsUsualMessagesAndElidesLongNames) {
    // One screen serves both cases. Each message is set directly on the view model, and its alert
    // is closed before the next case.
    Screen s({"Recording_2026-12-15_09-03-36", "B"});
    struct Case {
        const char* name;
        QString message;
        int maxLines;
        bool elided;
    } const cases[] = {
        {"a delete failure",
         "Could not delete: \"Recording_2026-12-15_09-03-36\" could not be deleted: Permission denied", 2, false},
        {"a name too long for the file system",
         "Could not rename: \"B\" could not be renamed to \"" + QString(120, QChar(0xE9)) + "\": File name too long", 3,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s.home().setErrorMessage(c.message);
        QMessageBox* box = waitForBox([&] { return s.view->errorAlert(); });
        ASSERT_NE(box, nullptr);
        auto* body = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel"));
        ASSERT_NE(body, nullptr);
        // An ellipsis (U+2026) in the body marks elision, and only the 120-character name should
        // bring one.
        EXPECT_EQ(body->text().contains(QChar(0x2026)), c.elided);
        // section with '"' and -1 takes the text after the last quote mark, for example ": File
        // name too long". The body must end with that text unshortened.
        EXPECT_TRUE(body->text().endsWith(c.message.section(QLatin1Char('"'), -1)));  // the reason stays whole
        // Lines are the label's height at its current width divided by one line spacing, rounded
        // down.
        const int lines = body->heightForWidth(body->width()) / QFontMetrics(body->font()).lineSpacing();
        EXPECT_LE(lines, c.maxLines) << body->width();
        saveGrab(*box, QStringLiteral("library"),
                 c.elided ? QStringLiteral("alert-error-long-name") : QStringLiteral("alert-error-usual"));
        // OK closes the alert, and the loop waits for it to go so the next case gets a fresh
        // alert.
        QTest::mouseClick(buttonNamed(box, "OK"), Qt::LeftButton);
        ASSERT_TRUE(waitUntil([&] { return !s.view->errorAlert(); }));
    }
}

// The rename prompt opened from the context menu. A taken name raises the Error alert, and OK on
// it brings the prompt back with the text as typed. A good name renames, and Cancel ends the
// cycle.
TEST(HomeView, RenameCycleThroughTheAlerts) {
    Screen s({"Recording_1", "Other"});
    s.allPictures();
    s.view->showContextMenu(s.item("Recording_1"), s.view->mapToGlobal(s.cardCentre("Recording_1")));
    s.view->contextMenu()->actions()[0]->trigger();
    ASSERT_TRUE(waitUntil([&] { return s.view->renameAlert() && s.view->renameAlert()->isVisible(); }));
    QLineEdit* field = s.view->renameField();
    EXPECT_EQ(field->text(), "Recording_1");
    EXPECT_EQ(s.view->renameAlert()->windowModality(), Qt::WindowModal);
    saveGrab(*s.view->renameAlert(), QStringLiteral("library"), QStringLiteral("alert-rename"));

    // A taken name: the Error alert, then the prompt again with the text as typed.
    field->selectAll();
    // After selectAll, typing replaces the name with " Other ", which trims to the other
    // recording's name.
    QTest::keyClicks(field, " Other ");
    QElapsedTimer clock;
    // The clock starts before Return, so the elapsed time covers the whole path from submit to the
    // reopened prompt.
    clock.start();
    QTest::keyClick(field, Qt::Key_Return);
    QMessageBox* error = waitForBox([&] { return s.view->errorAlert(); });
    ASSERT_NE(error, nullptr);
    EXPECT_EQ(error->text(), "Error");
    EXPECT_EQ(error->informativeText(), "A recording with this name already exists.");
    EXPECT_TRUE(waitUntil([&] { return !s.view->renameAlert(); })) << "the prompt closed";
    saveGrab(*error, QStringLiteral("library"), QStringLiteral("alert-error"));
    QTest::mouseClick(buttonNamed(error, "OK"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return s.view->renameField() != nullptr; }));
    EXPECT_GE(clock.elapsed(), HomeViewModel::kRePromptDelayMs);
    EXPECT_EQ(s.view->renameField()->text(), " Other ");

    // A good name, spaces around it: renamed without them; the card shows the
    // placeholder until the count changes.
    field = s.view->renameField();
    field->selectAll();
    QTest::keyClicks(field, "  Renamed ");
    // The Rename button is found by its object name and clicked, instead of pressing Return.
    QTest::mouseClick(s.view->renameAlert()->findChild<QPushButton*>("renameButton"), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return !s.view->renameAlert(); }));
    EXPECT_FALSE(s.view->errorAlert());
    EXPECT_TRUE(fs::exists(s.root() / "Renamed" / "video.mov"));
    // The renamed folder has no picture: the listed count did not change, so no run makes one.
    EXPECT_EQ(s.home().thumbnails()->thumbnail(s.root() / "Renamed"), nullptr);
    flushEvents();
    s.grab("renamed-placeholder");

    // Cancel ends the cycle.
    s.home().beginRename(s.item("Renamed"));
    ASSERT_TRUE(waitUntil([&] { return s.view->renameAlert() != nullptr; }));
    QDialog* prompt = s.view->renameAlert();
    // The dialog overload of buttonNamed finds these among the prompt's children.
    QAbstractButton* cancel = buttonNamed(prompt, "Cancel");
    QAbstractButton* rename = buttonNamed(prompt, "Rename");
    ASSERT_TRUE(cancel && rename);
    EXPECT_LT(cancel->mapTo(prompt, QPoint(0, 0)).x(), rename->mapTo(prompt, QPoint(0, 0)).x()) << "Cancel first";
    QTest::mouseClick(cancel, Qt::LeftButton);
    EXPECT_TRUE(waitUntil([&] { return !s.view->renameAlert(); }));
    EXPECT_FALSE(s.home().itemToRename());
}

// A and B are selected, and B is removed on disk before the bar's delete. A goes, the error names
// B, and the reload leaves only C, with the selection and the batch alert gone.
TEST(HomeView, BatchDeleteFromTheBarWithAFailure) {
    Screen s({"A", "B", "C"});
    s.allPictures();
    for (const char* name : {"A", "B"}) s.click(name, Qt::ControlModifier);
    fs::remove_all(s.item("B").url);
    QTest::mouseClick(s.view->selectionBar()->deleteButton(), Qt::LeftButton);
    QMessageBox* box = waitForBox([&] { return s.view->batchDeleteAlert(); });
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(box->text(), "Delete 2 Recordings?");
    EXPECT_EQ(box->informativeText(), "2 recordings will be permanently deleted.");
    saveGrab(*box, QStringLiteral("library"), QStringLiteral("alert-batch-delete"));
    QAbstractButton* confirm = buttonNamed(box, "Delete");
    QTest::mouseClick(confirm, Qt::LeftButton);
    QMessageBox* error = waitForBox([&] { return s.view->errorAlert(); });
    ASSERT_NE(error, nullptr);
    EXPECT_TRUE(error->informativeText().startsWith("Could not delete: \"B\""))
        << error->informativeText().toStdString();
    EXPECT_FALSE(fs::exists(s.root() / "A"));
    EXPECT_EQ(s.app().recordings().size(), 1u);
    EXPECT_TRUE(s.home().selectedItems().empty());
    EXPECT_FALSE(s.view->batchDeleteAlert());
    QTest::mouseClick(buttonNamed(error, "OK"), Qt::LeftButton);
    // OK on the error alert clears the view model's error message.
    EXPECT_TRUE(waitUntil([&] { return !s.home().errorMessage(); }));
}

// A new recording and a reload keep A selected and the bar shown. Once A's folder is removed and
// the list reloaded, the selection empties and the bar hides.
TEST(HomeView, ReloadKeepsTheSelectedCardsThatRemainAndTheBarFollows) {
    Screen s({"A", "B"});
    s.click("A", Qt::ControlModifier);
    ASSERT_TRUE(s.view->selectionBar()->isVisible());
    makeRecording(s.root(), "C", 9e8, 1);
    s.app().loadRecordings();
    flushEvents();
    EXPECT_EQ(s.app().recordings().size(), 3u);
    EXPECT_TRUE(s.home().isSelected(s.item("A").id));
    EXPECT_TRUE(s.view->selectionBar()->isVisible());
    // The card still looks selected: its check mark shows in the accent.
    const QRectF card = s.grid().cardRect(s.indexOf("A"));
    // The pixel 11 right of and 19 below the card's top-left corner must be the accent colour,
    // within a tolerance of 30.
    EXPECT_TRUE(near(s.grabGrid().pixelColor((card.topLeft() + QPointF(11, 19)).toPoint()), Theme::accent(), 30));
    fs::remove_all(s.item("A").url);
    s.app().loadRecordings();
    flushEvents();
    EXPECT_TRUE(s.home().selectedItems().empty());
    EXPECT_FALSE(s.view->selectionBar()->isVisible());
}

namespace {

// Warnings Qt logs while it is installed.
struct QtWarnings {
    // Static storage is needed because Qt calls a plain function pointer, which cannot reach an
    // instance. Each new QtWarnings empties it.
    static inline std::vector<std::string> seen;
    QtMessageHandler previous;
    // The handler installed before is kept and put back by the destructor, so warnings are
    // collected only for this object's lifetime.
    QtWarnings() : previous(qInstallMessageHandler(&QtWarnings::handle)) { seen.clear(); }
    ~QtWarnings() { qInstallMessageHandler(previous); }
    static void handle(QtMsgType type, const QMessageLogContext&, const QString& message) {
        // Only warnings are recorded; other message types are dropped while this handler is
        // installed.
        if (type == QtWarningMsg) seen.push_back(message.toStdString());
    }
};

}  // namespace

// After a Ctrl-click on A and a plain click on B, both cards are selected. Every spring is forced
// to a value and the grid grabbed. A spot of card A's background painted at an overshoot must
// match the resting look within 3 and raise no Qt warning.
TEST(HomeView, CardLooksStayInTheirColoursWhileTheSpringsOvershoot) {
    Screen s({"A", "B"});
    s.allPictures();
    s.click("A", Qt::ControlModifier);
    s.click("B");
    const QList<SpringAnimation*> springs = s.grid().findChildren<SpringAnimation*>();
    ASSERT_FALSE(springs.empty());
    // A spot of the card's own background, under the caption.
    const QRectF card = s.grid().cardRect(s.indexOf("A"));
    // The spot is 24 pixels left of and 5 above the card's bottom-right corner.
    const QPoint spot = (card.bottomRight() - QPointF(24, 5)).toPoint();
    auto backgroundAt = [&](double value) {
        for (SpringAnimation* spring : springs) spring->setValue(value);
        return s.grabGrid().pixelColor(spot);
    };
    // Past the selected end (on the way in) and past the plain end (on the way
    // out, as after Escape), each against its resting look.
    const struct {
        // 1.15 and 1.09 overshoot the selected rest of 1.0; -0.12 and -0.01 overshoot the plain
        // rest of 0.0.
        double overshoot;
        double rest;
    } cases[] = {{1.15, 1.0}, {1.09, 1.0}, {-0.12, 0.0}, {-0.01, 0.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.overshoot);
        const QColor resting = backgroundAt(c.rest);
        // Installed after the resting grab, so only warnings from painting the overshoot are
        // collected.
        QtWarnings warnings;
        const QColor overshooting = backgroundAt(c.overshoot);
        EXPECT_TRUE(near(overshooting, resting, 3))
            << overshooting.name().toStdString() << " against " << resting.name().toStdString();
        // The streamed message is built only when the expectation fails, so front() is read only
        // when seen holds a warning.
        EXPECT_TRUE(QtWarnings::seen.empty()) << QtWarnings::seen.front();
    }
}

// Forty recordings, Recording_100 to Recording_139, on a 1280×800 screen lay out in four columns,
// and one paint draws at most four rows of cards. A screen 420 pixels wide gets a single column.
TEST(HomeView, ColumnsFollowTheWidthAndOnlyCardsInViewArePainted) {
    std::vector<std::string> names;
    for (int i = 0; i < 40; ++i) names.push_back("Recording_" + std::to_string(100 + i));
    {
        // The wide screen lives in its own block and is destroyed before the narrow one is built.
        Screen s(names, QSize(1280, 800));
        EXPECT_EQ(s.grid().grid().columns, 4);
        s.allPictures();
        // Grabbing the whole view paints what the scroll area shows. lastPaintedCards then reports
        // how many cards that paint drew.
        s.view->grab();  // paints what the scroll area shows
        EXPECT_GT(s.grid().lastPaintedCards(), 0);
        EXPECT_LE(s.grid().lastPaintedCards(), 4 * 4) << "a 800-high view shows at most four rows";
        s.grab("columns-4");
        // Scrolled to the end, the last card is in view.
        s.view->scrollArea()->verticalScrollBar()->setValue(s.view->scrollArea()->verticalScrollBar()->maximum());
        flushEvents();
        // The visible part in grid coordinates starts at the scroll bar's value and has the
        // viewport's size. Card 39, the last, must overlap it.
        const QRect port(QPoint(0, s.view->scrollArea()->verticalScrollBar()->value()),
                         s.view->scrollArea()->viewport()->size());
        EXPECT_TRUE(port.intersects(s.grid().cardRect(39).toRect()));
    }
    Screen narrow({"A", "B", "C"}, QSize(420, 800));
    EXPECT_EQ(narrow.grid().grid().columns, 1);
    narrow.allPictures();
    narrow.grab("columns-1");
}

// The generator counts its calls and blocks until release is set. The view is destroyed while the
// first picture is still being made. The decode is then released, the global thread pool drained
// and events flushed, and no second picture may have been started.
TEST(HomeView, LeavingWhileAPictureIsMadeIsClean) {
    std::atomic<int> started{0};
    std::atomic<bool> release{false};
    // started and release are captured by reference. They outlive the decode because waitForDone
    // is called before the test returns.
    auto slow = [&](const fs::path& folder) {
        ++started;
        while (!release) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return fakePicture(folder);
    };
    auto s = std::make_unique<Screen>(std::vector<std::string>{"A", "B"}, QSize(1280, 800), slow);
    ASSERT_TRUE(waitUntil([&] { return started == 1; }));
    s->view.reset();  // the screen goes, its decode still runs
    release = true;
    QThreadPool::globalInstance()->waitForDone();
    // Any events the finished decode posted are processed here, with the view already destroyed.
    flushEvents();
    EXPECT_EQ(started, 1) << "no further picture was started";
}

#include "library_home_view_test.moc"
