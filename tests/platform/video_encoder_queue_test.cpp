// The queue in front of a video encoder, bounded by count and by the span of
// frame times it holds. The encoder thread is not started, so nothing leaves the
// queue and what it takes is exactly what the bounds allow.
#include "platform/media/video_encoder_input.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct QueueCase {
    std::string name;
    double maxQueuedSeconds;
    int queueCapacity;
    std::vector<int64_t> offered;  // frame times in 1/600 s
    std::vector<bool> taken;
    bool readyAfter;
};

// A 64 x 64 input with the given bounds, its encoder thread not started.
struct UnstartedQueue {
    UnstartedQueue(double maxQueuedSeconds, int queueCapacity) {
        AVFormatContext* context = nullptr;
        if (avformat_alloc_output_context2(&context, nullptr, "mov", nullptr) < 0) return;
        muxer = std::make_unique<MediaMuxer>(OutputContextPtr(context));
        VideoInputSettings settings;
        settings.codec = VideoCodec::h264;
        settings.width = 64;
        settings.height = 64;
        settings.encoderPreset = "ultrafast";
        settings.queueCapacity = queueCapacity;
        settings.maxQueuedSeconds = maxQueuedSeconds;
        if (auto created = VideoEncoderInput::create(settings, *muxer); created.ok()) input = std::move(*created);
    }
    bool append(int64_t ticks) { return input->append(input->takeFrame(64, 64, PixelFormat::yuv420p), ticks); }

    std::unique_ptr<MediaMuxer> muxer;
    std::unique_ptr<VideoEncoderInput> input;
};

}  // namespace

TEST(VideoEncoderQueue, TakesFramesWithinItsCountAndItsSpanOfTimesAndRefusesTheRest) {
    const std::vector<QueueCase> cases = {
        // 60 frames a second (10 ticks apart), a quarter second (150 ticks): the
        // frame at 150 closes the span, the next one is refused and counted as
        // dropped by its producer, and the queue says it has no room.
        {"a quarter second at 60 fps", 0.25, 32, {0, 10, 140, 150, 160}, {true, true, true, true, false}, false},
        // A frame far after a waiting one is refused even with room by count; the
        // queue then still has room for a frame close enough.
        {"a frame past the span after a gap", 0.25, 32, {0, 200, 100}, {true, false, true}, true},
        // Ready means the next frame, one interval on, is taken: a producer that
        // waits for room and then appends never has its frame refused.
        {"ready only while the next frame fits", 0.25, 32, {0, 10, 140}, {true, true, true}, true},
        {"not ready when the next frame would not fit", 0.25, 32, {0, 10, 141}, {true, true, true}, false},
        // No bound by time: the count alone governs, however far apart the frames.
        {"count only", 0, 3, {0, 600, 6000, 6010}, {true, true, true, false}, false},
        // Both bounds: whichever is reached first.
        {"count before span", 1.0, 2, {0, 10, 20}, {true, true, false}, false},
    };
    for (const QueueCase& c : cases) {
        SCOPED_TRACE(c.name);
        UnstartedQueue queue(c.maxQueuedSeconds, c.queueCapacity);
        ASSERT_NE(queue.input, nullptr);
        for (size_t i = 0; i < c.offered.size(); ++i) {
            EXPECT_EQ(queue.append(c.offered[i]), c.taken[i]) << "frame at " << c.offered[i];
        }
        EXPECT_EQ(queue.input->isReady(), c.readyAfter);
    }
}

// The frame that holds a recording's last picture until its stop may come long
// after the frames still waiting: the queue has room for it only once the frames
// more than its span before it are gone.
TEST(VideoEncoderQueue, RoomForAFrameAtAGivenTimeCountsTheSpanUpToIt) {
    UnstartedQueue queue(0.25, 32);
    ASSERT_NE(queue.input, nullptr);
    for (const int64_t ticks : {0, 10, 140}) ASSERT_TRUE(queue.append(ticks)) << ticks;
    EXPECT_TRUE(queue.input->isReadyFor(150));
    EXPECT_FALSE(queue.input->isReadyFor(300));
    // Nothing leaves the queue here (its encoder is not started): the wait ends
    // at its timeout, still without room.
    queue.input->waitForRoom(50, 300);
    EXPECT_FALSE(queue.input->isReadyFor(300));
}
