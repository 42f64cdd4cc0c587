// What a kill at this moment would leave of a fragmented movie being written: the
// length of a copy of it cut back to its last whole fragment, as the library's
// repair cuts it. For the tests that kill or watch a recording being written, and
// the kill-loss bench (bench/ includes it from here).
#pragma once

#include <filesystem>
#include <system_error>

#include "platform/media/media_reader.h"
#include "platform/media/movie_fragments.h"

// The length a mended copy of `movie` has now; 0 without a whole fragment.
inline double wholeFragmentsSeconds(const std::filesystem::path& movie) {
    std::error_code error;
    const std::filesystem::path copy = std::filesystem::path(movie).concat(".probe");
    if (!std::filesystem::copy_file(movie, copy, std::filesystem::copy_options::overwrite_existing, error)) return 0;
    double seconds = 0;
    if (trimToWholeFragments(copy).ok()) {
        auto reader = MediaReader::open(copy);
        if (reader.ok()) seconds = (*reader)->durationSeconds();
    }
    std::filesystem::remove(copy, error);
    return seconds;
}
