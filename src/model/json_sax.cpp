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

void FileByteStream::takeCharacter() {
    repairedPosition_ = 0;
    repairedLength_ = 0;
    if (rawAtEnd()) return;
    const auto lead = static_cast<unsigned char>(buffer_[position_++]);
    repaired_[repairedLength_++] = static_cast<char>(lead);
    if (lead < 0x80) return;
    // The well-formed sequences (Unicode's table 3-7): how many continuation
    // bytes follow the lead, and the range the first of them must lie in.
    int following = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        following = 1;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        following = 2;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        following = 3;
        if (lead == 0xF0) low = 0x90;   // no overlong forms
        if (lead == 0xF4) high = 0x8F;  // nothing past U+10FFFF
    }
    bool wellFormed = following > 0;
    for (int i = 0; i < following; ++i) {
        // A byte that does not continue the sequence ends the ill-formed part
        // and is read again as the start of the next character.
        if (rawAtEnd()) {
            wellFormed = false;
            break;
        }
        const auto next = static_cast<unsigned char>(buffer_[position_]);
        if (next < low || next > high) {
            wellFormed = false;
            break;
        }
        repaired_[repairedLength_++] = static_cast<char>(next);
        ++position_;
        low = 0x80;
        high = 0xBF;
    }
    if (wellFormed) return;
    repaired_[0] = static_cast<char>(0xEF);
    repaired_[1] = static_cast<char>(0xBF);
    repaired_[2] = static_cast<char>(0xBD);
    repairedLength_ = 3;
    ++repairedSequences_;
}
