// Shared pieces of the shell tests: the run's Qt application and its waits
// (../ui/qt_test_app.h), fakes of what AppViewModel needs from the desktop, and
// the grab saver (../ui/save_grab.h).
#pragma once

#include <chrono>
#include <cstdlib>
#include <deque>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QEventLoop>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include "app/core/app_view_model.h"
#include "app/core/recordings_library.h"
#include "../ui/qt_test_app.h"
#include "../ui/save_grab.h"

// A probe that answers only when the test says so, in the order asked.
struct FakeProbe {
    // Each waiting probe's callback, queued until answer() takes the oldest; nothing is answered
    // on its own.
    std::deque<std::function<void(bool)>> pending;
    // Counts every request, including ones whose answer will later be dropped.
    int asked = 0;

    AppViewModel::PermissionProbe probe() {
        return [this](QObject* context, std::function<void(bool)> done) {
            ++asked;
            // The QPointer goes null once the asking context is destroyed, so an answer given
            // afterwards calls nothing.
            QPointer<QObject> guard(context);
            pending.push_back([guard, done = std::move(done)](bool granted) {
                if (guard) done(granted);
            });
        };
    }
    void answer(bool granted) {
        // On an empty queue the failed assertion returns from answer() before anything is popped.
        ASSERT_FALSE(pending.empty()) << "no probe is waiting";
        // The callback is taken out and popped before it runs, so a callback that asks again
        // queues behind it.
        auto done = std::move(pending.front());
        pending.pop_front();
        done(granted);
    }
};

// A library of fixed items that counts listings and can fail chosen folders.
struct FakeLibrary : RecordingsLibrary {
    // These point into a ShellFakes, so the test can read and change the library's state after
    // handing it over; that ShellFakes must outlive the library.
    std::vector<RecordingItem>* items;
    int* listings;
    std::vector<std::filesystem::path>* failing;
    std::vector<std::filesystem::path>* deleted;

    std::vector<RecordingItem> listRecordings() override {
        ++*listings;
        return *items;
    }
    Result<void, std::string> deleteRecording(const RecordingItem& item) override {
        // A delete is recorded even when the folder is set to fail.
        deleted->push_back(item.url);
        for (const auto& f : *failing)
            if (f == item.url) return fail("Could not delete \"" + item.url.string() + "\": denied");
        std::erase_if(*items, [&](const RecordingItem& i) { return i.url == item.url; });
        return {};
    }
    Result<void, std::string> renameRecording(const RecordingItem& item, const std::string& name) override {
        for (const auto& f : *failing)
            if (f == item.url) return fail("Could not rename \"" + item.url.string() + "\": exists");
        for (auto& i : *items)
            if (i.url == item.url) i.url = item.url.parent_path() / name;
        return {};
    }
};

// Everything an AppViewModel under test talks to, with counters.
struct ShellFakes {
    FakeProbe probe;
    std::vector<RecordingItem> items;
    int listings = 0;
    std::vector<std::filesystem::path> failing;
    std::vector<std::filesystem::path> deleted;
    std::vector<QUrl> opened;
    int minimised = 0;
    int restored = 0;
    bool trayAvailable = true;

    // Makes sure the run's Qt application exists before any model is built on these fakes.
    ShellFakes() { qtTestApp(); }

    AppViewModel::Services services(int startupWaitMs = 0) {
        AppViewModel::Services s;
        s.probe = probe.probe();
        s.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        s.minimizeWindow = [this] { ++minimised; };
        s.restoreWindow = [this] { ++restored; };
        s.isTrayAvailable = [this] { return trayAvailable; };
        // Zero by default, so tests wait no startup delay unless they ask for one.
        s.startupWaitMs = startupWaitMs;
        return s;
    }
    // Each call makes a new library sharing the same fields, so items, counters and failures carry
    // over between them.
    std::unique_ptr<RecordingsLibrary> library() {
        auto lib = std::make_unique<FakeLibrary>();
        lib->items = &items;
        lib->listings = &listings;
        lib->failing = &failing;
        lib->deleted = &deleted;
        return lib;
    }
};
