// The field table of metadata.json: its keys in their stored order, with the
// checks each value gets. metadata.json's reader and writer use it, and so does
// the recording journal, which stores the same values under the same keys.
#pragma once

#include <limits>
#include <vector>

#include "model/cursor_event.h"
#include "model/field_table.h"
#include "model/recording_metadata.h"

// The stored list of cursor images reads each element with the record's own decoder.
template <>
inline CursorImageInfo decodeValue<CursorImageInfo>(const Json& v) {
    return cursorImageInfoFromJson(v);
}

namespace recording_metadata_detail {

// The recorded events, read whole: an event that cannot be read is left out and
// the others are kept, so one damaged sample does not cost the whole recording
// its cursor data (loadRecordingMetadata says how many were left out).
struct CursorEventsLeavingOutBroken {
    Json encode(const std::vector<CursorEvent>& events) const { return encodeList(events); }
    template <typename V>
    V decode(const Json& array) const {
        requireArray(array);
        V events;
        events.reserve(array.size());
        for (const Json& element : array) {
            try {
                events.push_back(cursorEventFromJson(element));
            } catch (const DecodingError&) {
                // Left out, as said above.
            }
        }
        return events;
    }
};

// The cursor image descriptions, read whole: one that cannot be read keeps its
// place (so the events' image numbers still name the right images) as
// CursorImageInfo::unreadable(), and costs only its image; loadRecordingMetadata
// says how many.
struct CursorImagesKeepingPlaces {
    Json encode(const std::vector<CursorImageInfo>& infos) const { return encodeList(infos); }
    template <typename V>
    V decode(const Json& array) const {
        requireArray(array);
        V infos;
        infos.reserve(array.size());
        for (const Json& element : array) {
            try {
                infos.push_back(cursorImageInfoFromJson(element));
            } catch (const DecodingError&) {
                infos.push_back(CursorImageInfo::unreadable());  // kept in place, as said above
            }
        }
        return infos;
    }
};

}  // namespace recording_metadata_detail

// The file's keys in their stored order. The checked accessors keep a size to
// positive values and a time to finite, non-negative ones; anything else reads as 0.
inline constexpr auto kRecordingMetadataFields = fieldTable(
    field("startDate", &RecordingMetadata::startDate),
    field("duration", &RecordingMetadata::duration).onlyWithin(0, std::numeric_limits<double>::max()),
    field("screenWidth", &RecordingMetadata::screenWidth).onlyWithin(1, std::numeric_limits<int>::max()),
    field("screenHeight", &RecordingMetadata::screenHeight).onlyWithin(1, std::numeric_limits<int>::max()),
    field("cursorEvents", &RecordingMetadata::cursorEvents, recording_metadata_detail::CursorEventsLeavingOutBroken{}),
    field("cursorImageInfos", &RecordingMetadata::cursorImageInfos,
          recording_metadata_detail::CursorImagesKeepingPlaces{})
        .optional(),
    field("hasCameraRecording", &RecordingMetadata::hasCameraRecording).optional(),
    field("hasAudioRecording", &RecordingMetadata::hasAudioRecording).optional(),
    field("cameraStartDelay", &RecordingMetadata::cameraStartDelay)
        .optional()
        .onlyWithin(0, std::numeric_limits<double>::max()));

// A field of another record stored under the key metadata.json gives `stored`:
// for the records that hold some of the same values (the library's summary, the
// journal's start).
template <typename R, typename V, typename M>
constexpr auto fieldNamedAs(M RecordingMetadata::*stored, V R::*member) {
    return field(kRecordingMetadataFields.keyOf(stored), member);
}
