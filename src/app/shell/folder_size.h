// The size of a folder as the settings panel shows it: every entry below it at any
// depth (hidden ones too) with its own size, links as links, folders with their own
// entry size. Entries that cannot be read add nothing; a missing folder is 0 bytes.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>

#include <QString>

// Walks the folder; returns early (with what it has counted) once `stop` is set.
// Never throws; safe on any thread.
std::int64_t folderSize(const std::filesystem::path& folder, const std::atomic<bool>* stop = nullptr);
// The size as the panel writes it: SI units in the user's locale ("0 bytes", "1.2 MB").
QString formatStorageSize(std::int64_t bytes);
