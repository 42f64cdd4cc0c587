#include "model/recording_metadata.h"

#include <cmath>
#include <limits>
#include <optional>

#include "model/json_sax.h"

#include "model/recording_metadata_fields.h"
#include "model/file_io.h"
#include "model/model_log.h"
#include "model/size_limits.h"

namespace {

constexpr std::string_view kCursorEventsKey = kRecordingMetadataFields.keyOf(&RecordingMetadata::cursorEvents);
constexpr std::string_view kCursorImageInfosKey = kRecordingMetadataFields.keyOf(&RecordingMetadata::cursorImageInfos);

// The four keys metadata.json begins with, under the file's own names.
constexpr auto kRecordingSummaryFields =
    fieldTable(fieldNamedAs(&RecordingMetadata::startDate, &RecordingSummary::startDate),
               fieldNamedAs(&RecordingMetadata::duration, &RecordingSummary::duration),
               fieldNamedAs(&RecordingMetadata::screenWidth, &RecordingSummary::screenWidth),
               fieldNamedAs(&RecordingMetadata::screenHeight, &RecordingSummary::screenHeight));

}  // namespace

int RecordingMetadata::checkedScreenWidth() const {
    return checkedField<kRecordingMetadataFields, &RecordingMetadata::screenWidth>(*this);
}

int RecordingMetadata::checkedScreenHeight() const {
    return checkedField<kRecordingMetadataFields, &RecordingMetadata::screenHeight>(*this);
}

double RecordingMetadata::checkedDuration() const {
    return checkedField<kRecordingMetadataFields, &RecordingMetadata::duration>(*this);
}

double RecordingMetadata::checkedCameraStartDelay() const {
    if (!hasCameraRecording) return 0;
    return checkedField<kRecordingMetadataFields, &RecordingMetadata::cameraStartDelay>(*this);
}

Json toJson(const RecordingMetadata& metadata) { return kRecordingMetadataFields.write(metadata); }

RecordingMetadata recordingMetadataFromJson(const Json& json) { return kRecordingMetadataFields.read(json); }

namespace {

// A recorded event or image description is a handful of values; more in one
// element is not one of ours and is refused before it costs memory.
constexpr std::size_t kMaxValuesPerListElement = 64;

// Reads metadata.json as a stream. The top-level object is kept as a small tree
// of its scalar keys only: each element of "cursorEvents" and "cursorImageInfos"
// is built alone, decoded by the record's own decoder into the compact record and
// dropped, keys no reader knows are skipped unread, and an array or object where
// a scalar belongs is kept as an empty one (so the decoder names the wrong type).
// With `summaryOnly` the lists are skipped too and the reading stops as soon as
// the four keys of RecordingSummary are in. Texts come through a stream that
// repairs ill-formed UTF-8; the reader notes which element held the first repair.
class MetadataReader {
public:
    MetadataReader(bool summaryOnly, const FileByteStream& stream)
        : summaryOnly_(summaryOnly), stream_(stream), top_(topJson_) {}

    bool null() {
        return scalar([](JsonDomBuilder& b) { return b.null(); });
    }
    bool boolean(bool v) {
        return scalar([v](JsonDomBuilder& b) { return b.boolean(v); });
    }
    bool number_integer(Json::number_integer_t v) {
        return scalar([v](JsonDomBuilder& b) { return b.number_integer(v); });
    }
    bool number_unsigned(Json::number_unsigned_t v) {
        return scalar([v](JsonDomBuilder& b) { return b.number_unsigned(v); });
    }
    bool number_float(Json::number_float_t v, const std::string& text) {
        return scalar([v, &text](JsonDomBuilder& b) { return b.number_float(v, text); });
    }
    bool string(std::string& v) {
        noteRepairs();
        return scalar([&v](JsonDomBuilder& b) { return b.string(v); });
    }
    bool binary(Json::binary_t& v) {
        return scalar([&v](JsonDomBuilder& b) { return b.binary(v); });
    }
    bool start_object(std::size_t n) { return open(false, n); }
    bool start_array(std::size_t n) { return open(true, n); }
    bool end_object() { return close(false); }
    bool end_array() { return close(true); }
    bool key(std::string& name) {
        noteRepairs();
        if (skipDepth_ > 0) return true;
        if (element_) return element_->key(name);
        // A key of the top-level object (the only object at this level).
        pending_ = classify(name);
        if (pending_ == Kind::skipped) {
            skipNext_ = true;
            return true;
        }
        if (pending_ == Kind::list) pendingList_ = name;
        return top_.key(name);
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) {
        invalid_ = true;
        return false;
    }

    // The outcome once the parse returned: the top-level object to decode, or why
    // not. With `keepsCutShort`, a file that ends inside its events or after them
    // gives what stood before the cut, and cutShort says so.
    Result<Json, std::string> finish(bool parsedToTheEnd, const std::string& readError, bool keepsCutShort) {
        if (!listError_.empty()) return fail(listError_);
        if (summaryDone_) return std::move(topJson_);
        if (!readError.empty())
            return fail("Could not read " + std::string(kRecordingMetadataFileName) + ": " + readError);
        if (tooDeep_ || top_.tooDeep()) return fail(kJsonTooDeepMessage);
        if (parsedToTheEnd && !invalid_ && top_.isComplete()) return std::move(topJson_);
        const bool endedInside = invalid_ && stream_.reachedEnd();
        if (endedInside && keepsCutShort && eventsBegan_) {
            // An element the cut fell into is dropped; the list's place stays.
            cutShort = MetadataCutShort{inList_ && pendingList_ == kCursorEventsKey};
            return std::move(topJson_);
        }
        return fail(invalidJsonMessage(false, endedInside, top_.isStarted()));
    }

    std::vector<CursorEvent> events;
    std::vector<CursorImageInfo> imageInfos;
    std::string skippedEventsWarning;     // empty when every event was read
    std::string unreadableImagesWarning;  // empty when every image description was read
    std::string repairedTextsWarning;     // empty when every text was well-formed UTF-8
    std::optional<MetadataCutShort> cutShort;

private:
    enum class Kind { scalar, list, skipped };

    Kind classify(const std::string& name) const {
        if (kRecordingSummaryFields.hasKey(name)) return Kind::scalar;
        if (summaryOnly_ || !kRecordingMetadataFields.hasKey(name)) return Kind::skipped;
        return name == kCursorEventsKey || name == kCursorImageInfosKey ? Kind::list : Kind::scalar;
    }

    template <typename Feed>
    bool scalar(Feed feed) {
        if (skipDepth_ > 0) return true;
        if (skipNext_) {
            skipNext_ = false;
            return true;
        }
        if (element_) {
            if (!feed(*element_)) return elementFailed();
            return element_->isComplete() ? decodeElement() : true;
        }
        if (inList_) {
            startElement();
            return scalar(feed);
        }
        if (!feed(top_)) return false;
        if (top_.depth() == 0) return true;
        if (pending_ == Kind::list) clearList();  // a later value of the key replaces an earlier list
        pending_ = Kind::skipped;
        return summaryDone();
    }

    static bool openIn(JsonDomBuilder& b, bool isArray, std::size_t n) {
        return isArray ? b.start_array(n) : b.start_object(n);
    }
    static bool closeIn(JsonDomBuilder& b, bool isArray) { return isArray ? b.end_array() : b.end_object(); }

    bool skipOpen() {
        if (++skipDepth_ <= kMaxJsonDepth) return true;
        tooDeep_ = true;
        return false;
    }

    bool open(bool isArray, std::size_t n) {
        if (skipDepth_ > 0 || skipNext_) {
            skipNext_ = false;
            return skipOpen();
        }
        if (element_) return openIn(*element_, isArray, n) || elementFailed();
        if (inList_) {
            startElement();
            return openIn(*element_, isArray, n) || elementFailed();
        }
        if (top_.depth() == 0) {
            if (!isArray) return top_.start_object(n);
            // Not an object: kept as an empty array for the decoder's error, its content unread.
            if (!top_.start_array(n) || !top_.end_array()) return false;
            return skipOpen();
        }
        // The value of a top-level key.
        if (pending_ == Kind::list && isArray) {
            // The list's place in the tree stays an empty array; its elements stream.
            if (!top_.start_array(n) || !top_.end_array()) return false;
            inList_ = true;
            listIndex_ = 0;
            clearList();
            if (pendingList_ == kCursorEventsKey) eventsBegan_ = true;
            return true;
        }
        if (pending_ == Kind::list) clearList();
        // An array or object where a scalar belongs: an empty one, enough for the decoder's error.
        if (!openIn(top_, isArray, n) || !closeIn(top_, isArray)) return false;
        return skipOpen();
    }

    bool close(bool isArray) {
        if (skipDepth_ > 0) {
            --skipDepth_;
            return true;
        }
        if (element_) {
            if (!closeIn(*element_, isArray)) return elementFailed();
            return element_->isComplete() ? decodeElement() : true;
        }
        if (inList_) {  // the list's own end
            inList_ = false;
            pending_ = Kind::skipped;
            return true;
        }
        return closeIn(top_, isArray);
    }

    void clearList() {
        if (pendingList_ == kCursorEventsKey) {
            events.clear();
        } else {
            imageInfos.clear();
        }
    }

    void startElement() {
        elementJson_ = Json();
        element_.emplace(elementJson_);
        element_->setValueLimit(kMaxValuesPerListElement);
    }

    bool elementFailed() {
        const std::string why = element_->tooDeep()    ? "nests too deeply"
                                : element_->tooLarge() ? "holds too many values"
                                                       : "is not valid";
        listError_ = pendingList_ + ": [" + std::to_string(listIndex_) + "] " + why;
        return false;
    }

    bool decodeElement() {
        try {
            if (pendingList_ == kCursorEventsKey) {
                events.push_back(cursorEventFromJson(elementJson_));
            } else {
                imageInfos.push_back(cursorImageInfoFromJson(elementJson_));
            }
        } catch (const DecodingError& e) {
            if (pendingList_ != kCursorEventsKey) {
                // As the tree decoder does: a description that cannot be read keeps its place.
                imageInfos.push_back(CursorImageInfo::unreadable());
                if (unreadableImages_++ == 0)
                    firstUnreadableImage_ = "[" + std::to_string(listIndex_) + "] " + e.what();
                unreadableImagesWarning = "holds " + std::to_string(unreadableImages_) +
                                          " cursor image descriptions that cannot be read; the arrow is drawn in "
                                          "their place (the first: " +
                                          std::string(kCursorImageInfosKey) + firstUnreadableImage_ + ")";
            } else {
                // As the tree decoder does: an event that cannot be read is left out.
                if (skippedEvents_++ == 0) firstSkipReason_ = "[" + std::to_string(listIndex_) + "] " + e.what();
                skippedEventsWarning = "holds " + std::to_string(skippedEvents_) +
                                       " cursor events that cannot be read; they are left out (the first: " +
                                       std::string(kCursorEventsKey) + firstSkipReason_ + ")";
            }
        }
        element_.reset();
        ++listIndex_;
        return true;
    }

    // A text the stream repaired: counted, and the first one's place named.
    void noteRepairs() {
        const std::size_t repairs = stream_.repairedSequences();
        if (repairs == repairsSeen_) return;
        repairsSeen_ = repairs;
        if (repairedTexts_++ == 0)
            firstRepairPlace_ = element_ || inList_ ? pendingList_ + "[" + std::to_string(listIndex_) + "]"
                                                    : std::string("a top-level key");
        repairedTextsWarning =
            "holds " + std::to_string(repairedTexts_) +
            " texts with bytes that are not UTF-8; those bytes are read as U+FFFD (the first: " + firstRepairPlace_ +
            ")";
    }

    bool summaryDone() {
        if (!summaryOnly_) return true;
        bool hasAll = true;
        kRecordingSummaryFields.forEachKey([&](std::string_view k) { hasAll = hasAll && topJson_.contains(k); });
        if (!hasAll) return true;
        summaryDone_ = true;
        return false;  // stops the parse: the rest of the file is not read
    }

    bool summaryOnly_;
    const FileByteStream& stream_;
    Json topJson_;
    JsonDomBuilder top_;
    Kind pending_ = Kind::skipped;
    std::string pendingList_;
    bool skipNext_ = false;
    std::size_t skipDepth_ = 0;
    bool inList_ = false;
    std::size_t listIndex_ = 0;
    Json elementJson_;
    std::optional<JsonDomBuilder> element_;
    std::string listError_;
    std::size_t skippedEvents_ = 0;
    std::string firstSkipReason_;
    std::size_t unreadableImages_ = 0;
    std::string firstUnreadableImage_;
    bool summaryDone_ = false;
    bool tooDeep_ = false;
    bool invalid_ = false;
    bool eventsBegan_ = false;
    std::size_t repairsSeen_ = 0;
    std::size_t repairedTexts_ = 0;
    std::string firstRepairPlace_;
};

// What a parse of metadata.json gave: the top-level object to decode (or why
// there is none), the lists as read, and what the reader has to say of them.
struct MetadataParse {
    Result<Json, std::string> json;
    std::vector<CursorEvent> events;
    std::vector<CursorImageInfo> imageInfos;
    std::vector<std::string> warnings;
    std::optional<MetadataCutShort> cutShort;
};

MetadataParse readMetadataFile(const std::filesystem::path& recordingFolder, bool summaryOnly, bool keepsCutShort) {
    auto file = openRegularFile(recordingFolder / kRecordingMetadataFileName, kMaxJsonFileBytes);
    if (!file) return {fail(file.error()), {}, {}, {}, {}};
    FileByteStream stream(file->fd(), kMaxJsonFileBytes, FileByteStream::Utf8::repaired);
    MetadataReader reader(summaryOnly, stream);
    const bool parsed = Json::sax_parse(stream.begin(), stream.end(), &reader);
    MetadataParse result{reader.finish(parsed, stream.readError(), keepsCutShort),
                         std::move(reader.events),
                         std::move(reader.imageInfos),
                         {},
                         reader.cutShort};
    for (std::string* warning :
         {&reader.skippedEventsWarning, &reader.unreadableImagesWarning, &reader.repairedTextsWarning})
        if (!warning->empty()) result.warnings.push_back(std::move(*warning));
    return result;
}

}  // namespace

Result<RecordingMetadata, std::string> loadRecordingMetadata(const std::filesystem::path& recordingFolder,
                                                             std::optional<MetadataCutShort>* cutShort) {
    if (cutShort) cutShort->reset();
    MetadataParse parse = readMetadataFile(recordingFolder, false, cutShort != nullptr);
    if (!parse.json) return fail(parse.json.error());
    auto metadata = decodeJson(*parse.json, recordingMetadataFromJson);
    // A file cut before its first keys were in is no file at all.
    if (!metadata) return fail(parse.cutShort ? kJsonCutShortMessage : metadata.error());
    std::vector<std::string> warnings = std::move(parse.warnings);
    metadata->cursorEvents = std::move(parse.events);
    metadata->cursorImageInfos = std::move(parse.imageInfos);
    if (parse.cutShort) {
        warnings.push_back("is cut short " + std::string(parse.cutShort->insideEvents ? "inside" : "after") +
                           " its cursor events; the " + std::to_string(metadata->cursorEvents.size()) +
                           " before the cut are kept");
        *cutShort = parse.cutShort;
    }
    for (std::string& warning : limitKeyLabels(metadata->cursorEvents)) warnings.push_back(std::move(warning));
    for (const std::string& warning : warnings)
        qCWarning(lcModel, "Ostraval: %s %s", (recordingFolder / kRecordingMetadataFileName).c_str(), warning.c_str());
    return metadata;
}

Result<RecordingSummary, std::string> loadRecordingSummary(const std::filesystem::path& recordingFolder) {
    MetadataParse parse = readMetadataFile(recordingFolder, true, false);
    if (!parse.json) return fail(parse.json.error());
    return decodeJson(*parse.json, [](const Json& object) { return kRecordingSummaryFields.read(object); });
}

Result<void, std::string> saveRecordingMetadata(const RecordingMetadata& metadata,
                                                const std::filesystem::path& recordingFolder) {
    // The file holds typed keys: only the user may read it.
    return writeJsonFile(recordingFolder / kRecordingMetadataFileName, toJson(metadata), 0600);
}
