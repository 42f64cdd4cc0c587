// Mending of a fragmented movie file (see MediaWriterOptions::fragmented) that a
// killed writer left: the fragment it was writing may be cut short, and a reader
// then fails on its missing bytes. Used by whoever mends a recording folder.
#pragma once

#include <filesystem>

#include "platform/media/media_error.h"
#include "support/result.h"

// Cuts `file` back to its last whole fragment (a fragment header with all of its
// media data). True when something was cut; a file whose boxes are all whole is
// left as it is. Fails on a file that is not a regular QuickTime/MPEG-4 file
// with its index at the start, which is then left untouched.
Result<bool, MediaError> trimToWholeFragments(const std::filesystem::path& file);
