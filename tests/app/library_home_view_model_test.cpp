// HomeViewModel: card clicks, keys, the alerts' texts and actions, the rename
// cycle with its re-prompt, and what a reload prunes.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QDesktopServices>
#include <QElapsedTimer>

#include "app/library/home_view_model.h"
#include "app/library/thumbnail_loader.h"
#include "model/recording_folder_lock.h"
#include "model/recording_journal.h"
#include "library_home_fixture.h"

namespace fs = std::filesystem;
using namespace library_test;

namespace {

struct Home {
    TempFolder temp;
    std::unique_ptr<LibraryModel> library;
    std::unique_ptr<HomeViewModel> home;

    // Recordings "A" (oldest) … in the given order of age.
    explicit Home(std::initializer_list<const char*> names) {
        // Each name gets the next date, starting at 1.0. For {"A", "B"}, A is made with 1.0 and B
        // with 2.0.
        double date = 1.0;
        for (const char* name : names) makeRecording(temp.root() / "Ostraval", name, date++, 10);
        library = std::make_unique<LibraryModel>(temp.root() / "Ostraval");
        library->showLibrary();
        // home is declared after library, so it is destroyed first and never outlives the
        // AppViewModel it is handed. It is built only after showLibrary, so it starts over a
        // library that is already listed on home.
        home = std::make_unique<HomeViewModel>(&library->model, fakePicture);
    }
    AppViewModel& app() { return library->model; }
    const RecordingItem& item(const std::string& name) { return library->item(name); }
    fs::path root() const { return temp.root() / "Ostraval"; }
};

}  // namespace

// Receives the file URLs that QDesktopServices would otherwise pass on. setUrlHandler names the
// slot "open" by string, so it has to be a Qt slot, and the file ends by including its moc output.
class HomeUrlCatcher : public QObject {
    Q_OBJECT
public:
    std::vector<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

// Each case starts from a fresh two-recording Home, so no selection or mode carries over from an
// earlier case. A tap opens the editor only in the case with nothing selected and no Ctrl; every
// other case toggles the tapped card in the selection.
TEST(HomeViewModel, CardClickTable) {
    struct Case {
        const char* name;
        std::vector<std::string> selectedBefore;
        bool ctrl;
        std::string clicked;
        bool opensEditor;
        std::vector<std::string> selectedAfter;
    };
    const Case cases[] = {
        {"plain click, nothing selected: opens", {}, false, "A", true, {}},
        {"ctrl-click, nothing selected: starts a selection", {}, true, "A", false, {"A"}},
        {"plain click with a selection: toggles in", {"B"}, false, "A", false, {"A", "B"}},
        {"plain click with a selection: toggles out", {"A", "B"}, false, "A", false, {"B"}},
        {"ctrl-click on the only selected: empties", {"A"}, true, "A", false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home h({"A", "B"});
        // setSelected(false, item) is how these tests put a card into the selection before the
        // tap.
        for (const auto& name : c.selectedBefore) h.home->setSelected(false, h.item(name));
        const RecordingItem clicked = h.item(c.clicked);
        // The tap is told whether the card is selected, as read back from the view model, and
        // whether Ctrl is held.
        h.home->handleCardTap(clicked, h.home->isSelected(clicked.id), c.ctrl);
        if (c.opensEditor) {
            EXPECT_EQ(h.app().currentMode(), AppMode::editing(clicked.url));
            // The second click of a double click finds the library left: nothing more.
            h.home->handleCardTap(clicked, false, false);
            EXPECT_EQ(h.app().currentMode(), AppMode::editing(clicked.url));
        } else {
            EXPECT_EQ(h.app().currentMode(), AppMode::home());
        }
        // The expected selection is rebuilt as a set of ids, so order plays no part and any extra
        // card fails the comparison.
        std::set<Uuid> expected;
        for (const auto& name : c.selectedAfter) expected.insert(h.item(name).id);
        EXPECT_EQ(h.home->selectedItems(), expected);
    }
}

// Ctrl+A toggles between all and none, with or without Shift. Backspace and Delete ask only when
// something is selected. Escape clears a selection even with Shift held. The return value says
// whether the library consumed the key.
TEST(HomeViewModel, KeyTable) {
    struct Case {
        const char* name;
        int recordings;
        int selectedBefore;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool consumed;
        int selectedAfter;
        bool batchAlert;
    };
    const auto none = Qt::NoModifier;
    const auto ctrl = Qt::ControlModifier;
    const Case cases[] = {
        {"ctrl+A selects all", 3, 0, Qt::Key_A, ctrl, true, 3, false},
        {"ctrl+A with some selects all", 3, 1, Qt::Key_A, ctrl, true, 3, false},
        {"ctrl+A with all clears", 3, 3, Qt::Key_A, ctrl, true, 0, false},
        {"ctrl+shift+A toggles too", 3, 0, Qt::Key_A, ctrl | Qt::ShiftModifier, true, 3, false},
        {"ctrl+A on an empty library is consumed", 0, 0, Qt::Key_A, ctrl, true, 0, false},
        {"A alone passes", 3, 1, Qt::Key_A, none, false, 1, false},
        {"backspace with a selection asks", 3, 2, Qt::Key_Backspace, none, true, 2, true},
        {"delete with a selection asks", 3, 2, Qt::Key_Delete, none, true, 2, true},
        {"backspace without a selection passes", 3, 0, Qt::Key_Backspace, none, false, 0, false},
        {"escape with a selection clears", 3, 2, Qt::Key_Escape, Qt::ShiftModifier, true, 0, false},
        {"escape without a selection passes", 3, 0, Qt::Key_Escape, none, false, 0, false},
        {"other keys pass", 3, 2, Qt::Key_Return, none, false, 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<const char*> all = {"A", "B", "C"};
        // The Home starts empty, so each case makes just the recordings it needs and reloads. With
        // 0 recordings, Ctrl+A is still reported as consumed.
        Home h({});
        for (int i = 0; i < c.recordings; ++i) makeRecording(h.root(), all[i], i + 1.0, 1);
        h.app().loadRecordings();
        // The first selectedBefore cards in listed order are selected: 2 selects recordings()[0]
        // and [1]. With 3 of 3 selected, Ctrl+A clears instead.
        for (int i = 0; i < c.selectedBefore; ++i) h.home->setSelected(false, h.app().recordings()[i]);
        EXPECT_EQ(h.home->handleKeyDown(c.key, c.modifiers), c.consumed);
        EXPECT_EQ(int(h.home->selectedItems().size()), c.selectedAfter);
        // Only Backspace or Delete with a selection raise the batch alert, and the selection is
        // left as it was.
        EXPECT_EQ(h.home->showBatchDeleteAlert(), c.batchAlert);
    }
}

// A count of 1 gives the singular "Recording?" and "recording will be"; 2 gives the plural forms.
// With both listed cards selected, allSelected turns true.
TEST(HomeViewModel, AlertTextsForOneAndTwo) {
    Home h({"Recording_1", "Recording_2"});
    h.home->setSelected(false, h.item("Recording_1"));
    EXPECT_EQ(h.home->batchDeleteTitle(), "Delete 1 Recording?");
    EXPECT_EQ(h.home->batchDeleteMessage(), "1 recording will be permanently deleted.");
    EXPECT_EQ(h.home->selectionText(), "1 selected");
    EXPECT_FALSE(h.home->allSelected());
    h.home->setSelected(false, h.item("Recording_2"));
    EXPECT_EQ(h.home->batchDeleteTitle(), "Delete 2 Recordings?");
    EXPECT_EQ(h.home->batchDeleteMessage(), "2 recordings will be permanently deleted.");
    EXPECT_EQ(h.home->selectionText(), "2 selected");
    EXPECT_TRUE(h.home->allSelected());

    // Before any card is picked for deletion the single-delete message is empty. beginDelete then
    // quotes the folder name.
    EXPECT_EQ(h.home->deleteMessage(), "");
    h.home->beginDelete(h.item("Recording_2"));
    EXPECT_EQ(h.home->deleteMessage(), "\"Recording_2\" will be permanently deleted.");
    EXPECT_EQ(h.home->selectedItems().size(), 2u) << "the context menu leaves the selection alone";
}

// The header actions write into the app model: settings raise its showSettings flag, and a new
// recording switches the mode to recording.
TEST(HomeViewModel, HeaderButtonsAndRevealWriteWhereTheyShould) {
    Home h({"A"});
    h.home->openSettings();
    EXPECT_TRUE(h.app().showSettings());
    h.home->newRecording();
    EXPECT_EQ(h.app().currentMode(), AppMode::recording());

    HomeUrlCatcher catcher;
    // File URLs go to the catcher only between these two calls. The handler is removed before the
    // catcher, a local, goes out of scope.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &catcher, "open");
    h.home->revealInFileManager(h.item("A"));
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(catcher.urls.size(), 1u);
    // Revealing a recording opens the recordings root that contains it, not the recording's own
    // folder.
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(QString::fromStdString(h.root().string())));
}

// Pictures are loaded first so the test can see which ones each delete leaves behind. A failed
// single delete keeps the list, the picture and the selection. A successful one deletes, drops the
// picture and reloads.
TEST(HomeViewModel, SingleDeleteSucceedsOnceOrFailsKeepingEverything) {
    Home h({"A", "B"});
    h.home->loadThumbnails();
    ASSERT_TRUE(waitUntil([&] { return h.home->thumbnails()->count() == 2; }));
    h.home->setSelected(false, h.item("A"));

    // Fails: B removed behind the library's back.
    const RecordingItem b = h.item("B");
    // B's folder is removed on disk while the library still lists it, so the library's own delete
    // of B fails.
    fs::remove_all(b.url);
    h.home->beginDelete(b);
    h.home->deleteItem();
    // The failure clears the pending item but leaves everything else: two listed cards (no
    // reload), B's picture, and A in the selection.
    ASSERT_TRUE(h.home->errorMessage());
    EXPECT_TRUE(h.home->errorMessage()->startsWith("Could not delete: \"B\"")) << h.home->errorMessage()->toStdString();
    EXPECT_FALSE(h.home->itemToDelete());
    EXPECT_EQ(h.app().recordings().size(), 2u) << "no reload";
    EXPECT_NE(h.home->thumbnails()->thumbnail(b.url), nullptr);
    EXPECT_EQ(h.home->selectedItems().size(), 1u);
    // The error is cleared here so the later no-error check reflects only the delete of A.
    h.home->setErrorMessage(std::nullopt);

    // Succeeds: A goes, its picture too; a second press finds nothing to delete.
    const RecordingItem a = h.item("A");
    h.home->beginDelete(a);
    h.home->deleteItem();
    // The first press deleted A and cleared itemToDelete. This second press has nothing pending
    // and raises no error.
    h.home->deleteItem();
    EXPECT_FALSE(h.home->errorMessage());
    EXPECT_FALSE(fs::exists(a.url));
    EXPECT_EQ(h.home->thumbnails()->thumbnail(a.url), nullptr);
    // The reload found only... nothing (B is gone too): the stale selection is dropped.
    EXPECT_TRUE(h.app().recordings().empty());
    EXPECT_TRUE(h.home->selectedItems().empty());
}

// B, C and D are selected and C is already removed on disk. The batch still deletes D after C
// fails: only A is listed afterwards, the error names C, and the selection is cleared.
TEST(HomeViewModel, BatchDeleteWithAFailureReloadsClearsAndPrunesPictures) {
    Home h({"A", "B", "C", "D"});
    h.home->loadThumbnails();
    ASSERT_TRUE(waitUntil([&] { return h.home->thumbnails()->count() == 4; }));
    for (const char* name : {"B", "C", "D"}) h.home->setSelected(false, h.item(name));
    const RecordingItem a = h.item("A");
    const fs::path bUrl = h.item("B").url;
    fs::remove_all(h.item("C").url);  // will fail

    h.home->deleteSelectedItems();
    ASSERT_TRUE(h.home->errorMessage());
    EXPECT_TRUE(h.home->errorMessage()->startsWith("Could not delete: \"C\"")) << h.home->errorMessage()->toStdString();
    EXPECT_TRUE(h.home->selectedItems().empty());
    ASSERT_EQ(h.app().recordings().size(), 1u);
    EXPECT_FALSE(fs::exists(bUrl));
    // The failed batch removes no picture itself, but the reload drops those of
    // folders no longer listed, so a folder renamed to a freed name shows none.
    EXPECT_EQ(h.home->thumbnails()->count(), 1);
    h.home->setErrorMessage(std::nullopt);
    // A is renamed to B, the name just freed. B's old picture is gone, so the renamed card shows
    // none, and A's picture is dropped as well.
    h.home->beginRename(h.app().recordings()[0]);
    h.home->setRenameText("B");
    h.home->commitRename();
    EXPECT_FALSE(h.home->errorMessage());
    EXPECT_EQ(h.app().recordings()[0].url, bUrl);
    EXPECT_EQ(h.home->thumbnails()->thumbnail(bUrl), nullptr) << "the renamed card shows the placeholder";
    EXPECT_EQ(h.home->thumbnails()->thumbnail(a.url), nullptr) << "the old folder's picture is dropped";

    // An empty selection deletes nothing and raises nothing.
    h.home->deleteSelectedItems();
    EXPECT_FALSE(h.home->errorMessage());
    EXPECT_EQ(h.app().recordings().size(), 1u);
}

// A reload lists every folder under a new id: the selection follows the selected
// folders that are still listed and drops only those that are gone.
TEST(HomeViewModel, ReloadKeepsTheSelectedFoldersThatRemain) {
    // Each case selects some cards, then change alters the folder on disk, then the list is
    // reloaded. Names are compared afterwards.
    struct Case {
        const char* name;
        std::vector<std::string> selected;
        std::function<void(const fs::path& root)> change;
        std::vector<std::string> selectedAfter;
    };
    const Case cases[] = {
        {"nothing changed", {"A", "B", "C"}, [](const fs::path&) {}, {"A", "B", "C"}},
        {"one selected folder gone, another added",
         {"A", "B"},
         [](const fs::path& root) {
             fs::remove_all(root / "B");
             // D is dated 9e8, far later than the Home's 1.0 to 3.0. It is never selected and must
             // stay unselected.
             makeRecording(root, "D", 9e8, 1);
         },
         {"A"}},
        {"the only selected folder gone", {"B"}, [](const fs::path& root) { fs::remove_all(root / "B"); }, {}},
        {"a selected folder renamed elsewhere",
         {"A", "C"},
         [](const fs::path& root) { fs::rename(root / "A", root / "Z"); },
         {"C"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Home h({"A", "B", "C"});
        for (const std::string& name : c.selected) h.home->setSelected(false, h.item(name));
        // The change happens behind the library's back. Only loadRecordings brings it into the
        // model and the view model.
        c.change(h.root());
        h.app().loadRecordings();
        std::vector<std::string> selected;
        // The selection is read back through the listed items' ids and turned into names. These
        // are sorted so the comparison does not depend on listing order.
        for (const RecordingItem& item : h.app().recordings())
            if (h.home->isSelected(item.id)) selected.push_back(item.url.filename().string());
        std::sort(selected.begin(), selected.end());
        EXPECT_EQ(selected, c.selectedAfter);
        // The count is that of listed cards: Backspace asks about them only.
        EXPECT_EQ(h.home->selectedItems().size(), c.selectedAfter.size());
        // Backspace is consumed only while some listed card is still selected. A selection whose
        // folders all vanished therefore no longer asks for a delete.
        EXPECT_EQ(h.home->handleKeyDown(Qt::Key_Backspace, Qt::NoModifier), !c.selectedAfter.empty());
    }
}

// A rejected name raises the Error alert and closes the prompt. The prompt reopens with the
// rejected text once the alert has closed and at least kRePromptDelayMs has passed. A valid name
// is trimmed and renamed on disk.
TEST(HomeViewModel, RenameCycleRejectsRePromptsAndRenames) {
    Home h({"Recording_1", "Other"});
    const RecordingItem item = h.item("Recording_1");
    // Text left from an earlier, cancelled prompt is replaced, because beginRename fills the text
    // from the folder name.
    h.home->setRenameText("typed before, cancelled");
    h.home->beginRename(item);
    EXPECT_EQ(h.home->renameText(), "Recording_1") << "the prompt starts from the folder name";
    ASSERT_EQ(h.home->itemToRename(), item);

    struct Case {
        const char* typed;
        const char* message;
    };
    // Names are trimmed before they are checked. " \t " becomes empty, and "  Other\t" becomes
    // "Other", which clashes with the other recording. The card's own current name also counts as
    // taken.
    const Case rejected[] = {
        {" \t ", "Name cannot be empty."},
        {"a/b", "Name cannot contain \"/\" or \":\" characters."},
        {".hidden", "Name cannot start with a dot."},
        {"Recording_1", "A recording with this name already exists."},
        {"  Other\t", "A recording with this name already exists."},
    };
    for (const Case& c : rejected) {
        SCOPED_TRACE(c.typed);
        // Each round ends with the prompt closed, so the item is set again to reopen it.
        h.home->setItemToRename(item);
        h.home->setRenameText(QString::fromUtf8(c.typed));
        h.home->commitRename();
        ASSERT_TRUE(h.home->errorMessage());
        EXPECT_EQ(*h.home->errorMessage(), QString::fromUtf8(c.message));
        // A rejected name leaves a re-prompt waiting rather than reopening at once.
        EXPECT_TRUE(h.home->isRePromptPending());
        h.home->setItemToRename(std::nullopt);  // the prompt closes
        QElapsedTimer clock;
        clock.start();
        // Not while the Error alert is open, however long it stays.
        processEventsFor(std::chrono::milliseconds(400));
        EXPECT_FALSE(h.home->itemToRename());
        h.home->setErrorMessage(std::nullopt);  // the Error alert closes
        EXPECT_EQ(h.home->itemToRename(), item) << "the prompt re-opens";
        EXPECT_EQ(h.home->renameText(), QString::fromUtf8(c.typed)) << "with the text as typed";
        // The clock started before the prompt closed. The reopen therefore came no sooner than
        // kRePromptDelayMs after it.
        EXPECT_GE(clock.elapsed(), HomeViewModel::kRePromptDelayMs);
    }

    // An Error alert closed quickly: the prompt waits for the delay.
    h.home->setRenameText("");
    h.home->commitRename();
    h.home->setItemToRename(std::nullopt);
    h.home->setErrorMessage(std::nullopt);
    EXPECT_FALSE(h.home->itemToRename());
    ASSERT_TRUE(waitUntil([&] { return h.home->itemToRename().has_value(); }));

    // The leading space and tab and the trailing ideographic space (U+3000) and space are all
    // trimmed, so the folder becomes "Renamed".
    h.home->setRenameText(" \tRenamed\u3000 ");
    h.home->commitRename();
    EXPECT_FALSE(h.home->errorMessage());
    EXPECT_FALSE(h.home->itemToRename());
    EXPECT_TRUE(fs::exists(h.root() / "Renamed" / "video.mov"));
    EXPECT_FALSE(fs::exists(item.url));
}

// A rename that fails on disk, here because A's folder was removed, reports the failure and closes
// the prompt. Unlike a rejected name, it leaves no re-prompt.
TEST(HomeViewModel, RenameFailingOnDiskSaysSoAndClosesThePrompt) {
    Home h({"A"});
    const RecordingItem a = h.item("A");
    fs::remove_all(a.url);
    h.home->beginRename(a);
    h.home->setRenameText("B");
    h.home->commitRename();
    ASSERT_TRUE(h.home->errorMessage());
    EXPECT_TRUE(h.home->errorMessage()->startsWith("Could not rename: \"A\"")) << h.home->errorMessage()->toStdString();
    EXPECT_FALSE(h.home->itemToRename());
    EXPECT_FALSE(h.home->isRePromptPending());
}

// An editor (here or in another copy of the program) holds the folder it has open,
// and a recording the folder it writes (with its journal besides): the library
// leaves that folder where it is and says why, and acts on it again once the
// holder has let go.
TEST(HomeViewModel, ARecordingOpenInAnEditorOrBeingRecordedIsNeitherRenamedNorDeleted) {
    // Each holder takes B's folder lock, and the recording holder also creates a journal in it.
    // why is the reason appended to the library's message for that kind of holder.
    const struct {
        const char* name;
        bool recording;
        std::string why;
    } holders[] = {
        {"an editor", false, ": the recording is open in another copy of Ostraval"},
        {"a recording", true, ": the recording is being recorded in another copy of Ostraval"},
    };
    for (const auto& holder : holders) {
        SCOPED_TRACE(holder.name);
        const std::string& why = holder.why;
        // Three actions on B: a card delete, a delete of all listed cards, and a rename to C.
        // goneWhileHeld lists folders the action still removes while B is held: the batch deletes
        // A even though B fails.
        const struct {
            const char* name;
            std::function<void(Home&)> act;
            std::string says;
            std::vector<std::string> goneWhileHeld;  // other folders the action takes
            std::string afterwards;                  // what is listed in place of B once free
        } cases[] = {
            {"delete from the card",
             [](Home& h) {
                 h.home->beginDelete(h.item("B"));
                 h.home->deleteItem();
             },
             "Could not delete: \"B\" could not be removed" + why,
             {},
             ""},
            {"delete of a selection",
             [](Home& h) {
                 for (const RecordingItem& item : h.app().recordings()) h.home->setSelected(false, item);
                 h.home->deleteSelectedItems();
             },
             "Could not delete: \"B\" could not be removed" + why,
             {"A"},
             ""},
            {"rename",
             [](Home& h) {
                 h.home->beginRename(h.item("B"));
                 h.home->setRenameText("C");
                 h.home->commitRename();
             },
             "Could not rename: \"B\" could not be renamed to \"C\"" + why,
             {},
             "C"},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            Home h({"A", "B"});
            const fs::path b = h.root() / "B";
            {
                RecordingFolderLock lock(b);
                // The case only means something if the lock was actually taken, so the test stops
                // here if it was not.
                ASSERT_EQ(lock.state(), RecordingFolderLock::State::held);
                std::unique_ptr<RecordingJournal> journal;
                if (holder.recording) {
                    auto created = RecordingJournal::create(b);
                    ASSERT_TRUE(created.ok()) << created.error();
                    // create yields either the journal or an error. The journal is moved out and
                    // kept alive until the block ends.
                    journal = std::move(created).value();
                }
                c.act(h);
                ASSERT_TRUE(h.home->errorMessage());
                EXPECT_EQ(h.home->errorMessage()->toStdString(), c.says);
                EXPECT_TRUE(fs::exists(b / "video.mov")) << "the open recording stays whole where it was";
                for (const std::string& gone : c.goneWhileHeld) EXPECT_FALSE(fs::exists(h.root() / gone));
                // The error is cleared while B is still held, so the check after the repeat sees
                // only the second attempt.
                h.home->setErrorMessage(std::nullopt);
            }
            c.act(h);
            // With B free, the repeat raises no error and B's folder is gone. For the rename, C
            // now holds the recording.
            EXPECT_FALSE(h.home->errorMessage()) << h.home->errorMessage().value_or(QString()).toStdString();
            EXPECT_FALSE(fs::exists(b));
            if (!c.afterwards.empty()) {
                EXPECT_TRUE(fs::exists(h.root() / c.afterwards / "video.mov"));
            }
        }
    }
}

// A rejected empty name leaves a re-prompt waiting. The view model is destroyed before it fires,
// and after twice the delay the app is still on home.
TEST(HomeViewModel, AWaitingRePromptDiesWithTheScreen) {
    Home h({"A"});
    h.home->beginRename(h.item("A"));
    h.home->setRenameText("");
    h.home->commitRename();
    ASSERT_TRUE(h.home->isRePromptPending());
    h.home.reset();
    processEventsFor(std::chrono::milliseconds(2 * HomeViewModel::kRePromptDelayMs));
    EXPECT_EQ(h.app().currentMode(), AppMode::home());
}

// No pictures exist until loadThumbnails. After that, a reload that changes the listed count
// starts a new run by itself. A rename keeps the count and starts none, so the renamed card stays
// without a picture.
TEST(HomeViewModel, PicturesLoadOnShowAndWhenTheCountChanges) {
    Home h({"A", "B"});
    EXPECT_EQ(h.home->thumbnails()->count(), 0);
    h.home->loadThumbnails();
    ASSERT_TRUE(waitUntil([&] { return h.home->thumbnails()->count() == 2; }));
    makeRecording(h.root(), "C", 9.0, 1);
    h.app().loadRecordings();
    ASSERT_TRUE(waitUntil([&] { return h.home->thumbnails()->count() == 3; })) << "a new count starts a run";
    // A rename keeps the count: no run, the renamed card has no picture.
    h.home->beginRename(h.item("C"));
    h.home->setRenameText("D");
    h.home->commitRename();
    // The wait's result is not asserted. It only lets any run that was going end before the
    // picture check.
    waitUntil([&] { return !h.home->thumbnails()->isRunning(); });
    EXPECT_EQ(h.home->thumbnails()->thumbnail(h.item("D").url), nullptr);
}

#include "library_home_view_model_test.moc"
