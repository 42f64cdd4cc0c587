// The error of a media operation: what we were doing and the library's own text.
#pragma once

#include <string>

struct MediaError {
    std::string message;
};
