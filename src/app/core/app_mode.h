// AppMode: which screen the main window shows. The editing mode carries the folder of
// the recording being edited; two editing modes are equal only for the same folder.
// Held in memory only, never stored.
#pragma once

#include <filesystem>
#include <utility>

#include <QMetaType>
#include <QString>

class AppMode {
public:
    enum class Kind { editing, splash, permission, home, recording };

    AppMode() = default;  // splash
    static AppMode splash() { return AppMode(Kind::splash); }
    static AppMode permission() { return AppMode(Kind::permission); }
    static AppMode home() { return AppMode(Kind::home); }
    static AppMode recording() { return AppMode(Kind::recording); }
    static AppMode editing(std::filesystem::path folder) { return AppMode(Kind::editing, std::move(folder)); }

    Kind kind() const { return kind_; }
    bool is(Kind kind) const { return kind_ == kind; }
    // The recording folder of an editing mode; empty for every other mode.
    const std::filesystem::path& folder() const { return folder_; }

    bool operator==(const AppMode&) const = default;

    // "splash", "permission", "home", "recording", "editing(<folder>)": for logs and tests.
    QString describe() const;

private:
    explicit AppMode(Kind kind, std::filesystem::path folder = {}) : kind_(kind), folder_(std::move(folder)) {}

    Kind kind_ = Kind::splash;
    std::filesystem::path folder_;
};

Q_DECLARE_METATYPE(AppMode)
