// Shows an exported file in the user's file manager: selected, through the
// freedesktop FileManager1 service on the session bus when one is running;
// otherwise by opening its folder with the desktop's handler. Paths travel as
// file:// URLs in D-Bus arguments or QUrl, never through a shell.
#pragma once

#include <filesystem>

// A file that no longer exists opens its folder when that still exists, else nothing.
void revealInFileManager(const std::filesystem::path& file);
