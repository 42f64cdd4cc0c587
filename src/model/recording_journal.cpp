#include "model/recording_journal.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <map>

#include "model/file_io.h"
#include "model/recording_metadata_fields.h"

namespace fs = std::filesystem;

namespace {

std::string systemText(int error) { return std::strerror(error); }

// A journal line is one object with one key: what the line records. The values
// are stored under metadata.json's own keys, so a mended recording's
// metadata.json reads back what the running recording knew.
constexpr const char* kStartLine = "start";
constexpr const char* kEventLine = "event";
constexpr const char* kCursorImageLine = "cursorImage";
constexpr const char* kCursorImageIdKey = "id";
constexpr std::string_view kStartDateLine = kRecordingMetadataFields.keyOf(&RecordingMetadata::startDate);
constexpr std::string_view kCameraStartDelayLine = kRecordingMetadataFields.keyOf(&RecordingMetadata::cameraStartDelay);

constexpr auto kJournalStartFields =
    fieldTable(fieldNamedAs(&RecordingMetadata::startDate, &RecordingJournalStart::startDate),
               fieldNamedAs(&RecordingMetadata::screenWidth, &RecordingJournalStart::screenWidth),
               fieldNamedAs(&RecordingMetadata::screenHeight, &RecordingJournalStart::screenHeight),
               fieldNamedAs(&RecordingMetadata::hasCameraRecording, &RecordingJournalStart::hasCameraRecording));

std::string journalLine(std::string_view what, Json value) {
    Json line = Json::object();
    line[std::string(what)] = std::move(value);
    return line.dump();
}

// Writes `bytes` as `file` (mode 0600, replacing what is there).
Result<void, std::string> writeWholeFile(const fs::path& file, std::string_view bytes) {
    const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail("Could not write " + file.string() + ": " + systemText(errno));
    size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            return fail("Could not write " + file.string() + ": " + systemText(error));
        }
        written += static_cast<size_t>(n);
    }
    if (::close(fd) != 0) return fail("Could not write " + file.string() + ": " + systemText(errno));
    return {};
}

fs::path journalPath(const fs::path& folder) { return folder / kRecordingJournalFileName; }

}  // namespace

Result<std::unique_ptr<RecordingJournal>, std::string> RecordingJournal::create(const fs::path& folder) {
    const fs::path path = journalPath(folder);
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return fail("Could not create " + path.string() + ": " + systemText(errno));
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        return fail("Could not lock " + path.string() + ": " + systemText(error));
    }
    return std::unique_ptr<RecordingJournal>(new RecordingJournal(folder, fd));
}

RecordingJournal::~RecordingJournal() {
    if (fd_ >= 0) ::close(fd_);  // nothing is left to write: a close error changes nothing
}

void RecordingJournal::appendLine(std::string line) {
    line.push_back('\n');
    std::lock_guard lock(mutex_);
    if (fd_ < 0 || error_) return;
    // O_APPEND: each line goes to the end in one write, so a kill cuts at most the
    // last line short.
    size_t written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(fd_, line.data() + written, line.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            error_ = "Could not write " + journalPath(folder_).string() + ": " + systemText(errno);
            return;
        }
        written += static_cast<size_t>(n);
    }
}

void RecordingJournal::appendStart(const RecordingJournalStart& start) {
    appendLine(journalLine(kStartLine, kJournalStartFields.write(start)));
}

void RecordingJournal::appendStartDate(double startDate) { appendLine(journalLine(kStartDateLine, startDate)); }

void RecordingJournal::appendCameraStartDelay(double seconds) {
    appendLine(journalLine(kCameraStartDelayLine, seconds));
}

void RecordingJournal::appendCursorImage(int id, const CursorImageInfo& info, std::string_view png) {
    if (id < 0) return;
    const fs::path file = folder_ / cursorImageFileName(id);
    // Written whole before its line: a line in the journal means its image is there.
    // Not flushed to the disk: the recording calls this on its main thread, and the
    // file only has to outlive this process, which the system's cache does.
    if (auto written = writeWholeFile(file, png); !written) {
        std::lock_guard lock(mutex_);
        if (!error_) error_ = written.error();
        return;
    }
    Json fields = toJson(info);
    fields[kCursorImageIdKey] = id;
    appendLine(journalLine(kCursorImageLine, std::move(fields)));
}

void RecordingJournal::appendEvent(const CursorEvent& event) {
    // A number that is not finite cannot be written as JSON: such an event is left out.
    if (!std::isfinite(event.timestamp) || !std::isfinite(event.x) || !std::isfinite(event.y)) return;
    appendLine(journalLine(kEventLine, toJson(event)));
}

void RecordingJournal::remove() {
    std::lock_guard lock(mutex_);
    if (fd_ < 0) return;
    std::error_code ignored;  // a journal left behind only makes the next listing look at the folder
    fs::remove(journalPath(folder_), ignored);
    ::close(fd_);
    fd_ = -1;
}

std::optional<std::string> RecordingJournal::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

namespace {

// Whether <folder> has a journal and whether a running recording holds it: the
// recording that writes it holds an exclusive lock until it closes it, and the
// system drops that lock when the process dies. Unknown: the file system could not tell.
enum class JournalHold { none, held, abandoned, unknown };

JournalHold journalHold(const fs::path& folder) {
    const fs::path path = journalPath(folder);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) return JournalHold::none;
    JournalHold hold = JournalHold::abandoned;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        hold = errno == EWOULDBLOCK ? JournalHold::held : JournalHold::unknown;
    }
    ::close(fd);
    return hold;
}

}  // namespace

bool hasAbandonedRecordingJournal(const fs::path& folder) { return journalHold(folder) == JournalHold::abandoned; }

bool hasRunningRecordingJournal(const fs::path& folder) { return journalHold(folder) == JournalHold::held; }

Result<RecordingMetadata, std::string> metadataFromRecordingJournal(const fs::path& folder, double duration) {
    auto text = readWholeFile(journalPath(folder));
    if (!text) return fail(text.error());
    RecordingMetadata metadata;
    bool hasStart = false;
    std::optional<double> exactStart;
    std::map<int, CursorImageInfo> images;
    size_t begin = 0;
    const std::string& all = *text;
    while (begin < all.size()) {
        size_t end = all.find('\n', begin);
        if (end == std::string::npos) end = all.size();
        const std::string_view line(all.data() + begin, end - begin);
        begin = end + 1;
        const Json json = Json::parse(line, nullptr, false);
        if (!json.is_object() || json.size() != 1) continue;
        try {
            const auto entry = json.begin();
            const std::string& what = entry.key();
            const Json& value = entry.value();
            if (what == kEventLine) {
                metadata.cursorEvents.push_back(cursorEventFromJson(value));
            } else if (what == kCursorImageLine) {
                const int id = read<int>(value, kCursorImageIdKey);
                if (id >= 0) images[id] = cursorImageInfoFromJson(value);
            } else if (what == kStartDateLine) {
                exactStart = decodeValue<double>(value);
            } else if (what == kCameraStartDelayLine) {
                metadata.cameraStartDelay = decodeValue<double>(value);
            } else if (what == kStartLine) {
                const RecordingJournalStart start = kJournalStartFields.read(value);
                metadata.startDate = start.startDate;
                metadata.screenWidth = start.screenWidth;
                metadata.screenHeight = start.screenHeight;
                metadata.hasCameraRecording = start.hasCameraRecording;
                hasStart = true;
            }
        } catch (const std::exception&) {
            continue;  // a line cut short or not ours: the rest still counts
        }
    }
    if (!hasStart) return fail("The journal of " + folder.string() + " never recorded the recording's start.");
    if (exactStart) metadata.startDate = *exactStart;
    metadata.duration = duration;
    std::erase_if(metadata.cursorEvents, [duration](const CursorEvent& event) { return event.timestamp > duration; });
    // Images are numbered in the order they were first seen, without gaps.
    for (const auto& [id, info] : images) {
        if (id != static_cast<int>(metadata.cursorImageInfos.size())) break;
        metadata.cursorImageInfos.push_back(info);
    }
    if (!metadata.hasCameraRecording) metadata.cameraStartDelay = 0;
    return metadata;
}
