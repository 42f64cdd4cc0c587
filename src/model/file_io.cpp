/*
 * Reads whole files, writes them atomically, and converts between paths and file URLs. Reads open
 * the file through openRegularFile with a byte cap, then either collect the bytes or parse JSON
 * while streaming. Writes fill an unnamed temporary file beside the destination, sync it and move
 * it over the destination, so a failure leaves the old file in place. fileUrlFromPath
 * percent-escapes every byte outside a fixed set, and pathFromFileUrl reverses that for local URLs
 * only.
 */
#include "model/file_io.h"

#include "model/json_sax.h"
#include "model/temporary_file.h"
#include "support/hex_digits.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

static std::string errnoText(const std::string& what, int error) { return what + ": " + std::strerror(error); }

Result<std::string, std::string> readWholeFile(const fs::path& path, std::int64_t maxBytes) {
    auto file = openRegularFile(path, maxBytes);
    if (!file) return fail(file.error());
    std::string bytes;
    // The size at opening only sizes the buffer; the loop keeps reading until read returns 0.
    bytes.reserve(static_cast<size_t>(file->size()));
    char buffer[65536];
    for (;;) {
        ssize_t n = ::read(file->fd(), buffer, sizeof buffer);
        if (n < 0) {
            // A read interrupted by a signal is retried rather than reported.
            if (errno == EINTR) continue;
            return fail(errnoText("Could not read " + path.string(), errno));
        }
        if (n == 0) break;
        // A file that grows while it is read is held to the same limit.
        if (static_cast<std::int64_t>(bytes.size()) + n > maxBytes) {
            return fail(path.string() + " is too large to read (more than " + std::to_string(maxBytes) + " bytes)");
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    return bytes;
}

Result<void, std::string> writeFileAtomically(const fs::path& path, std::string_view bytes, mode_t mode) {
    auto file = TemporaryFile::createUnnamedBeside(path, mode);
    if (!file) return fail(file.error());
    const int fd = (*file)->fd();
    size_t written = 0;
    while (written < bytes.size()) {
        // write may store fewer bytes than asked, so the loop resumes at the first unwritten byte.
        ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0) {
            if (errno == EINTR) continue;
            return fail(errnoText("Could not write " + path.string(), errno));
        }
        written += static_cast<size_t>(n);
    }
    // Syncing before the move keeps a crash from leaving the destination replaced by a file whose
    // bytes are not yet on disk.
    if (auto synced = (*file)->sync(); !synced) return synced;
    return (*file)->moveOver(path);
}

Result<void, std::string> writeJsonFile(const fs::path& path, const Json& json, mode_t mode) {
    auto text = dumpJson(json);
    if (!text) return fail(text.error());
    return writeFileAtomically(path, *text, mode);
}

Result<Json, std::string> readJsonFile(const fs::path& path) {
    auto file = openRegularFile(path, kMaxJsonFileBytes);
    if (!file) return fail(file.error());
    Json json;
    JsonDomBuilder builder(json);
    std::string readError;
    bool reachedEnd = false;
    // A parse that stops early or leaves the document incomplete fails; a read error, when there
    // is one, is reported instead of the JSON message.
    if (!saxParseFile(*file, builder, &readError, kMaxJsonFileBytes, &reachedEnd) || !builder.isComplete()) {
        if (!readError.empty()) return fail("Could not read " + path.string() + ": " + readError);
        return fail(invalidJsonMessage(builder.tooDeep(), reachedEnd, builder.isStarted()));
    }
    return json;
}

static bool isUnreservedPathByte(unsigned char c) {
    return std::isalnum(c) || std::strchr("-._~/!$&'()*+,;=:@", c) != nullptr;
}

std::string fileUrlFromPath(const fs::path& path, bool isDirectory) {
    std::string p = fs::absolute(path).lexically_normal().string();
    if (isDirectory && (p.empty() || p.back() != '/')) p += '/';
    std::string url = "file://";
    for (unsigned char c : p) {
        // NUL and every byte outside the unreserved set are percent-escaped, so a space becomes
        // %20.
        if (c != 0 && isUnreservedPathByte(c)) {
            url += static_cast<char>(c);
        } else {
            url += '%';
            appendHexByte(url, c);
        }
    }
    return url;
}

std::optional<fs::path> pathFromFileUrl(std::string_view url) {
    constexpr std::string_view scheme = "file://";
    if (url.substr(0, scheme.size()) != scheme) return std::nullopt;
    std::string_view rest = url.substr(scheme.size());
    // An authority other than empty or "localhost" names another machine.
    size_t slash = rest.find('/');
    if (slash == std::string_view::npos) return std::nullopt;
    std::string_view host = rest.substr(0, slash);
    if (!host.empty() && host != "localhost") return std::nullopt;
    rest = rest.substr(slash);
    std::string decoded;
    for (size_t i = 0; i < rest.size(); ++i) {
        char c = rest[i];
        if (c == '%') {
            // A '%' needs two characters after it, so "%4" at the end of the URL fails.
            if (i + 2 >= rest.size()) return std::nullopt;
            int hi = hexDigitValue(rest[i + 1]), lo = hexDigitValue(rest[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            char byte = static_cast<char>(hi * 16 + lo);
            // An escape that decodes to NUL is refused, since a path cannot hold that byte.
            if (byte == 0) return std::nullopt;
            decoded += byte;
            i += 2;
        } else if (c == '?' || c == '#') {
            break;
        } else {
            decoded += c;
        }
    }
    return fs::path(decoded);
}
