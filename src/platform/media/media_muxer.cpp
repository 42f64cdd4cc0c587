#include "platform/media/media_muxer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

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

Result<void, MediaError> MediaMuxer::open(const std::filesystem::path& path, const MediaWriterOptions& options,
                                          bool hasVideo, bool picturesInOrder) {
    const std::string pathText = path.string();
    if (options.ownerOnly) {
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
    if (options.fragmented) {
        // A fragment at every video key frame and at least every quarter second (a
        // second with reordered pictures); the trailer adds the index of the
        // fragments. The movie header waits for the
        // first fragment: only then are the tracks' start offsets known (pictures
        // shown after later ones delay the video's decoding), so that the first
        // frame is shown at time 0 as in a movie written in one piece.
        av_dict_set(&muxOptions.dict, "movflags", "+frag_keyframe+delay_moov+default_base_moof", 0);
        const int64_t longest = picturesInOrder ? kMaxFragmentMicroseconds : kMaxReorderedFragmentMicroseconds;
        av_dict_set(&muxOptions.dict, "frag_duration", std::to_string(longest).c_str(), 0);
        isFragmented_ = true;
        hasVideo_ = hasVideo;
        // Each packet's bytes go to the system at once (a fragment is buffered by
        // the muxer until complete, so this writes whole fragments).
        output_->flush_packets = 1;
    }
    rc = avformat_write_header(output_.get(), &muxOptions.dict);
    if (rc < 0) {
        failWith(avErrorText("Could not write the movie header", rc));
        return fail(*error());
    }
    headerWritten_ = true;
    // Abandoned meanwhile (from another thread): it stays so.
    MediaWriterStatus expected = MediaWriterStatus::unknown;
    if (!status_.compare_exchange_strong(expected, MediaWriterStatus::writing)) {
        return fail(MediaError{"Could not start writing: the writing was abandoned"});
    }
    return {};
}

bool MediaMuxer::encode(AVCodecContext* codec, AVStream* stream, AVFrame* frame, AVPacket* packet,
                        bool decodedAsShown) {
    int rc = avcodec_send_frame(codec, frame);
    if (rc < 0) {
        failWith(avErrorText("Could not encode a frame", rc));
        return false;
    }
    while (true) {
        rc = avcodec_receive_packet(codec, packet);
        if (rc == AVERROR(EAGAIN)) {
            return true;
        }
        if (rc == AVERROR_EOF) {
            return frame || writeHeldPicture(stream);
        }
        if (rc < 0) {
            failWith(avErrorText("Could not encode a frame", rc));
            return false;
        }
        if (decodedAsShown) {
            packet->dts = packet->pts;
        }
        const bool isVideo = codec->codec_type == AVMEDIA_TYPE_VIDEO;
        if (packet->duration <= 0 && isVideo && isFragmented_ && codec->framerate.num > 0) {
            // A picture lasts a frame interval.
            packet->duration = av_rescale_q(1, av_inv_q(codec->framerate), codec->time_base);
        }
        av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
        packet->stream_index = stream->index;
        if (!write(packet, isVideo)) {
            return false;
        }
    }
}

bool MediaMuxer::write(AVPacket* packet, bool isPicture) {
    std::lock_guard lock(muxMutex_);
    if (status_.load() == MediaWriterStatus::cancelled) {
        av_packet_unref(packet);
        return false;
    }
    if (!isPicture && isFragmented_ && hasVideo_) {
        const AVRational base = output_->streams[packet->stream_index]->time_base;
        if (packet->dts != AV_NOPTS_VALUE && av_rescale_q(packet->dts, base, AV_TIME_BASE_Q) > videoWrittenUntil_) {
            AvPacketPtr held(av_packet_alloc());
            if (!held) {
                av_packet_unref(packet);
                failWith("Could not write to the movie file: out of memory");
                return false;
            }
            av_packet_move_ref(held.get(), packet);
            heldSound_.push_back(std::move(held));
            // A video that stalls holds the sound back for at most a fragment's length.
            const AVRational heldBase = output_->streams[heldSound_.front()->stream_index]->time_base;
            const int64_t oldest = av_rescale_q(heldSound_.front()->dts, heldBase, AV_TIME_BASE_Q);
            const int64_t newest = av_rescale_q(heldSound_.back()->dts, base, AV_TIME_BASE_Q);
            return writeHeldSoundUntil(newest - kMaxReorderedFragmentMicroseconds >= oldest
                                           ? newest - kMaxReorderedFragmentMicroseconds
                                           : INT64_MIN);
        }
    }
    if (isPicture && isFragmented_) {
        // Pictures go out one behind, so that the last one can be made to last until
        // the last picture shown has been shown: a fragmented track's length is
        // the span of its decoding times, which with pictures shown out of order
        // ends where the last one decoded ends, and starts before the first one
        // shown by as much as its decoding is ahead.
        HeldPicture& held = heldPictures_[packet->stream_index];
        if (packet->pts != AV_NOPTS_VALUE && packet->dts != AV_NOPTS_VALUE) {
            if (!held.hasLead) {
                held.decodingLead = packet->pts - packet->dts;
                held.hasLead = true;
            }
            held.shownUntil = std::max(held.shownUntil, packet->pts + packet->duration);
        }
        if (!held.packet) {
            held.packet.reset(av_packet_alloc());
            if (!held.packet) {
                av_packet_unref(packet);
                failWith("Could not write to the movie file: out of memory");
                return false;
            }
        }
        std::swap(*held.packet, *packet);  // the new one is held; the one held before goes out
        if (!packet->data && !packet->buf) {
            return true;  // nothing was held before
        }
        // The one going out lasts until the next one's decoding time. The muxer
        // takes a picture's duration as given when another track's fragment ends
        // the fragment with it: after a pause in the pictures, the next one would
        // start the following fragment early by the length of the pause.
        if (packet->dts != AV_NOPTS_VALUE && held.packet->dts != AV_NOPTS_VALUE && held.packet->dts > packet->dts) {
            packet->duration = held.packet->dts - packet->dts;
        }
    }
    if (!isPicture || !isFragmented_ || !hasVideo_ || packet->dts == AV_NOPTS_VALUE) {
        return writeToMuxer(packet);
    }
    const AVRational base = output_->streams[packet->stream_index]->time_base;
    const int64_t until = av_rescale_q(packet->dts + std::max<int64_t>(packet->duration, 0), base, AV_TIME_BASE_Q);
    if (!writeToMuxer(packet)) {
        return false;
    }
    videoWrittenUntil_ = std::max(videoWrittenUntil_, until);
    return writeHeldSoundUntil(videoWrittenUntil_);
}

bool MediaMuxer::writeHeldSoundUntil(int64_t microseconds) {
    while (!heldSound_.empty()) {
        AVPacket* sound = heldSound_.front().get();
        const AVRational base = output_->streams[sound->stream_index]->time_base;
        if (av_rescale_q(sound->dts, base, AV_TIME_BASE_Q) > microseconds) {
            return true;
        }
        const bool written = writeToMuxer(sound);
        heldSound_.pop_front();
        if (!written) {
            return false;
        }
    }
    return true;
}

bool MediaMuxer::writeToMuxer(AVPacket* packet) {
    // A fragmented movie keeps each track's samples of a fragment apart (one run
    // each), so waiting to interleave the tracks gains nothing there; it would
    // only hold every track back for the slowest (a microphone that delivers late
    // held the video back by up to a second, and a kill lost it).
    const int rc = isFragmented_ ? av_write_frame(output_.get(), packet)
                                 : av_interleaved_write_frame(output_.get(), packet);  // takes the packet's data
    av_packet_unref(packet);  // what av_write_frame leaves the caller
    if (rc < 0) {
        failWith(avErrorText("Could not write to the movie file", rc));
        return false;
    }
    return true;
}

bool MediaMuxer::writeHeldPicture(AVStream* stream) {
    std::lock_guard lock(muxMutex_);
    auto found = heldPictures_.find(stream->index);
    if (found == heldPictures_.end() || !found->second.packet) {
        return true;
    }
    AVPacket* last = found->second.packet.get();
    if (!last->data && !last->buf) {
        return true;
    }
    if (status_.load() == MediaWriterStatus::cancelled) {
        av_packet_unref(last);
        return false;
    }
    const HeldPicture& held = found->second;
    if (last->dts != AV_NOPTS_VALUE && held.hasLead) {
        // The span of decoding times then ends, less its lead, where the last
        // picture shown ends; a span already longer than that stays as it is.
        last->duration = std::max(last->duration, held.shownUntil - held.decodingLead - last->dts);
    }
    if (!writeToMuxer(last)) {
        return false;
    }
    videoWrittenUntil_ = INT64_MAX;  // the video has ended: sound waits no more
    return writeHeldSoundUntil(INT64_MAX);
}

void MediaMuxer::finish() {
    if (isWriting()) {
        std::lock_guard lock(muxMutex_);
        videoWrittenUntil_ = INT64_MAX;
        writeHeldSoundUntil(INT64_MAX);  // a failure goes to failWith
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
