// One library card's picture: a frame of a recording folder's video.mov, made
// away from the main thread by the library's ThumbnailLoader.
#pragma once

#include <filesystem>

#include <QImage>

inline constexpr int kThumbnailMaxSide = 640;

// The frame shown at 0.5 s of <folder>/video.mov (else the one at 0 s), fitted in
// 640 × 640 with its aspect kept, never enlarged, turned upright as the track's
// display matrix says. A null image when the file cannot be read. Safe on any
// thread; opens its own reader and closes it before returning.
QImage generateThumbnail(const std::filesystem::path& folder);
