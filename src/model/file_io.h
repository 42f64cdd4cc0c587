// Reading and writing whole files. Every write goes to a temporary file in the
// destination's folder (see TemporaryFile: one with no name where the file system
// makes such files) and is renamed over the destination only when complete, so a
// crash mid-write never leaves a truncated file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <sys/types.h>

#include "model/json_coding.h"
#include "support/regular_file.h"
#include "support/result.h"

// Reads a regular file of at most `maxBytes` (see openRegularFile); anything else
// (a FIFO, a device, a link to one, a bigger file) is an error that names it.
Result<std::string, std::string> readWholeFile(const std::filesystem::path& path,
                                               std::int64_t maxBytes = kMaxJsonFileBytes);
// The file gets exactly `mode`, whatever the umask.
Result<void, std::string> writeFileAtomically(const std::filesystem::path& path, std::string_view bytes,
                                              mode_t mode = 0644);
// Encodes compactly; a number that is not finite fails and leaves the file as it was.
Result<void, std::string> writeJsonFile(const std::filesystem::path& path, const Json& json, mode_t mode = 0644);
// Parses a regular file of at most kMaxJsonFileBytes as it reads it, refusing
// nesting deeper than kMaxJsonDepth. A file that is no JSON fails with the words
// of invalidJsonMessage (too deep, empty, cut short or invalid).
Result<Json, std::string> readJsonFile(const std::filesystem::path& path);

// "file:///a%20b/c/" style absolute URL strings, as the stored files hold them.
std::string fileUrlFromPath(const std::filesystem::path& path, bool isDirectory);
std::optional<std::filesystem::path> pathFromFileUrl(std::string_view url);
