// Limits on what a recording folder's files may hold, far beyond what a person
// makes: a damaged or crafted file is cut down to them when it is read, with a
// warning naming the limit, so the editor and the export never crawl through a
// million cuts or repaint a label of megabytes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "model/cursor_event.h"

struct EditProject;

inline constexpr std::size_t kMaxKeyframes = 10'000;
inline constexpr std::size_t kMaxCutSegments = 10'000;
// Characters (Unicode code points) of a recorded key's label.
inline constexpr std::size_t kMaxKeyLabelCharacters = 32;

// Keeps the first kMaxKeyframes keyframes and the first kMaxCutSegments cuts;
// one line for each list that was cut down, empty when none was.
std::vector<std::string> limitListSizes(EditProject& project);

// Cuts every key label to its first kMaxKeyLabelCharacters characters (at a
// character's boundary); one line when any was cut, empty otherwise.
std::vector<std::string> limitKeyLabels(std::vector<CursorEvent>& events);

// The first `count` characters of UTF-8 text (all of it when it is shorter).
std::string firstCharacters(const std::string& text, std::size_t count);
