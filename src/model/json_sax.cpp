#include "model/json_sax.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

void FileByteStream::fill() {
    position_ = 0;
    length_ = 0;
    while (!ended_) {
        const ssize_t n = ::read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            total_ += n;
            if (total_ > maxBytes_) {
                readError_ = "it grew past " + std::to_string(maxBytes_) + " bytes while it was read";
                break;
            }
            length_ = static_cast<std::size_t>(n);
            return;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) readError_ = std::strerror(errno);
        ended_ = true;
    }
    ended_ = true;
}
