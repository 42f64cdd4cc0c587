#include "platform/media/media_muxer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void MediaMuxer::failWith(const std::string& message) {
    {
        std::lock_guard lock(errorMutex_);
        if (!firstError_) {
            firstError_ = MediaError{message};
        }
    }
    MediaWriterStatus expected = MediaWriterStatus::writing;
    status_.compare_exchange_strong(expected, MediaWriterStatus::failed);
    expected = MediaWriterStatus::unknown;
    status_.compare_exchange_strong(expected, MediaWriterStatus::failed);
}

std::optional<MediaError> MediaMuxer::error() const {
    std::lock_guard lock(errorMutex_);
    return firstError_;
}

Result<void, MediaError> MediaMuxer::open(const std::filesystem::path& path, bool ownerOnly, bool hasVideo) {
    const std::string pathText = path.string();
    if (ownerOnly) {
        // Create (or narrow) the file before libav opens it, so it never exists
        // with wider permissions.
        const int fd = ::open(pathText.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0 || ::fchmod(fd, 0600) != 0) {
            const int err = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            failWith(avErrorText("Could not create the movie file", AVERROR(err)));
            return fail(*error());
        }
        ::close(fd);
    }
    // The "file:" prefix keeps a path that looks like another protocol a path.
    AvDictionaryOwner ioOptions;
    av_dict_set(&ioOptions.dict, "protocol_whitelist", "file", 0);
    const std::string url = "file:" + pathText;
    int rc = avio_open2(&output_->pb, url.c_str(), AVIO_FLAG_WRITE, nullptr, &ioOptions.dict);
    if (rc < 0) {
        failWith(avErrorText("Could not create the movie file", rc));
        return fail(*error());
    }
    AvDictionaryOwner muxOptions;
    if (hasVideo) {
        av_dict_set(&muxOptions.dict, "video_track_timescale", std::to_string(MediaWriter::kTimeScale).c_str(), 0);
    }
    rc = avformat_write_header(output_.get(), &muxOptions.dict);
    if (rc < 0) {
        failWith(avErrorText("Could not write the movie header", rc));
        return fail(*error());
    }
    headerWritten_ = true;
    status_.store(MediaWriterStatus::writing);
    return {};
}

bool MediaMuxer::encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, AVPacket* packet) {
    int rc = avcodec_send_frame(codec, frame);
    if (rc < 0) {
        failWith(avErrorText("Could not encode a frame", rc));
        return false;
    }
    while (true) {
        rc = avcodec_receive_packet(codec, packet);
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) {
            return true;
        }
        if (rc < 0) {
            failWith(avErrorText("Could not encode a frame", rc));
            return false;
        }
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        std::lock_guard lock(muxMutex_);
        if (status_.load() == MediaWriterStatus::cancelled) {
            av_packet_unref(packet);
            return false;
        }
        rc = av_interleaved_write_frame(output_.get(), packet);  // takes the packet's data
        if (rc < 0) {
            failWith(avErrorText("Could not write to the movie file", rc));
            return false;
        }
    }
}

void MediaMuxer::finish() {
    if (isWriting()) {
        std::lock_guard lock(muxMutex_);
        const int rc = av_write_trailer(output_.get());
        if (rc < 0) {
            failWith(avErrorText("Could not finish the movie file", rc));
        }
    }
    if (headerWritten_ && output_->pb) {
        const int rc = avio_closep(&output_->pb);
        if (rc < 0) {
            failWith(avErrorText("Could not close the movie file", rc));
        }
    }
}

bool MediaMuxer::cancel() {
    std::lock_guard lock(muxMutex_);
    const MediaWriterStatus current = status_.load();
    if (current == MediaWriterStatus::completed || current == MediaWriterStatus::cancelled) {
        return false;
    }
    status_.store(MediaWriterStatus::cancelled);
    return true;
}

void MediaMuxer::closeAfterCancel() {
    if (output_ && output_->pb) {
        // The file stays as written so far; whoever asked for it removes it.
        avio_closep(&output_->pb);  // a close error changes nothing after a cancel
    }
}
