// The production constructor: real media players. Kept apart so that code built
// with fake players does not link the player implementation.
#include "editor/editor_view_model.h"

EditorViewModel::EditorViewModel(const std::filesystem::path& recordingFolder, QObject* parent)
    : EditorViewModel(
          recordingFolder, [](const MediaPlayer::Options& options) { return MediaPlayer::create(options); }, parent) {}
