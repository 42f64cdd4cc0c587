// RecordingItem: one entry of the library, a recording folder with its start date and
// length. Entries are made only by a listing of the recordings folder; the id is new on
// every listing, so it identifies an entry only until the next reload.
#pragma once

#include <chrono>
#include <filesystem>

#include "model/uuid.h"

struct RecordingItem {
    Uuid id;
    std::filesystem::path url;                   // the recording folder
    std::chrono::system_clock::time_point date;  // metadata startDate, or the time of the listing
    double duration = 0;                         // seconds; 0 without readable metadata

    bool operator==(const RecordingItem&) const = default;
};
