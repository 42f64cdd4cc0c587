/*
 * Walks the top-level boxes of a movie file from its start, reading only their headers with pread,
 * to find where the last box that closes a whole fragment ends, then truncates the file there.
 * readFully retries interrupted reads and treats a short read as failure, bigEndian decodes box
 * sizes, and errorAbout gives every failure a message naming the file.
 */
#include "platform/media/movie_fragments.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/process/unique_fd.h"

namespace {

bool readFully(int fd, uint8_t* into, size_t count, off_t at) {
    size_t done = 0;
    while (done < count) {
        // pread reads at an offset, so the descriptor's file position is never used. A return of 0
        // (end of file) ends the read as a failure.
        const ssize_t n = ::pread(fd, into + done, count - done, at + static_cast<off_t>(done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

uint64_t bigEndian(const uint8_t* bytes, int count) {
    uint64_t value = 0;
    // Worked example: the bytes 00 00 01 00 give 256.
    for (int i = 0; i < count; ++i) value = value << 8 | bytes[i];
    return value;
}

MediaError errorAbout(const std::filesystem::path& file, const std::string& what) {
    return MediaError{"Could not mend " + file.string() + ": " + what};
}

}  // namespace

Result<bool, MediaError> trimToWholeFragments(const std::filesystem::path& file) {
    // O_NOFOLLOW refuses a symbolic link, and O_NONBLOCK keeps the open from waiting on a FIFO,
    // which S_ISREG then rejects.
    UniqueFd fd(::open(file.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!fd.isValid()) return fail(errorAbout(file, std::strerror(errno)));
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0) return fail(errorAbout(file, std::strerror(errno)));
    if (!S_ISREG(info.st_mode)) return fail(errorAbout(file, "not a regular file"));
    const uint64_t fileSize = static_cast<uint64_t>(info.st_size);

    // Top-level boxes: size (32 bits, or 1 and 64 bits after the type), type.
    uint64_t at = 0;
    uint64_t wholeEnd = 0;  // end of the last box that leaves no fragment open
    bool hasIndex = false;
    while (at + 8 <= fileSize) {
        uint8_t header[16];
        // Any box cut short ends the walk with break rather than failure, so the whole boxes
        // before it are kept.
        if (!readFully(fd.get(), header, 8, static_cast<off_t>(at))) break;
        uint64_t size = bigEndian(header, 4);
        uint64_t headerSize = 8;
        if (size == 1) {
            // A size of 1 means a 64-bit size follows the type, which makes the header 16 bytes.
            if (at + 16 > fileSize || !readFully(fd.get(), header + 8, 8, static_cast<off_t>(at + 8))) break;
            size = bigEndian(header + 8, 8);
            headerSize = 16;
        } else if (size == 0) {
            size = fileSize - at;  // runs to the end of the file
        }
        // For example, a stated size of 4, below the 8-byte header, or one that reaches past the
        // file's end, marks the box as cut short.
        if (size < headerSize || size > fileSize - at) break;  // cut short
        const std::string type(reinterpret_cast<const char*>(header + 4), 4);
        if (at == 0 && type != "ftyp") return fail(errorAbout(file, "not a QuickTime or MPEG-4 movie"));
        if (type == "moov") hasIndex = true;
        // With ftyp, moov, moof, mdat, moof, cut mdat, wholeEnd stops at the end of the first
        // mdat, so the second fragment's header is cut along with its data.
        at += size;
        // A fragment header counts only once its media data has followed it whole.
        if (type != "moof") wholeEnd = at;
    }
    if (!hasIndex || wholeEnd == 0) return fail(errorAbout(file, "its index is missing"));
    // Returns false when every box is whole, and the file is not changed.
    if (wholeEnd == fileSize) return false;
    if (::ftruncate(fd.get(), static_cast<off_t>(wholeEnd)) != 0) return fail(errorAbout(file, std::strerror(errno)));
    return true;
}
