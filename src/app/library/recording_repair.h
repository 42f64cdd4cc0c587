// Mending of a recording folder whose recording never finished (its process was
// killed, crashed or lost power): the movie files are cut back to their last
// whole fragment and metadata.json is rebuilt from the recording's journal, with
// the length the screen video holds. The library does this before it lists the
// folder; a folder that cannot be mended is left as it is, never removed.
#pragma once

#include <filesystem>
#include <string>

#include "support/result.h"

enum class RecordingRepairOutcome {
    notNeeded,  // no journal that a finished or running recording left
    repaired,
};

// Mends `folder` when it holds a journal that no running recording holds and no
// metadata.json (a journal left beside a metadata.json is only removed). Fails,
// changing nothing but a cut-short movie tail, when the screen video or the
// journal cannot be read.
Result<RecordingRepairOutcome, std::string> repairRecordingFolder(const std::filesystem::path& folder);
