// Reads the captured cursor images of a recording folder ("cursor_<n>.png") for the
// cursor renderer. An image that cannot be read keeps its number as a null image,
// so later numbers still point at the right images.
#pragma once

#include <filesystem>
#include <vector>

#include <QImage>

// Images 0 … count - 1 of `folder`, in kCompositeFormat; a null image where a file
// is missing or does not decode.
std::vector<QImage> loadCursorImages(const std::filesystem::path& folder, size_t count);
