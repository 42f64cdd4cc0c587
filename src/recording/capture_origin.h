// CaptureOrigin: where the captured area's top-left corner lies on the X screen
// now, in root-window pixels. The screen capture owns it and writes it from its
// pacing thread each time it grabs a window (a display area never moves); the
// cursor tracker reads it on the main thread, so that the pointer is measured
// from the window where it stands at that moment. One atomic word: a reader
// always sees a whole position, never x of one and y of another.
#pragma once

#include <atomic>
#include <cstdint>

class CaptureOrigin {
public:
    struct Point {  // no member initialisers: Point{} is (0, 0) inside this class too
        int x;
        int y;
        bool operator==(const Point&) const = default;
    };

    explicit CaptureOrigin(Point start = Point{0, 0}) : packed_(pack(start)) {}

    void store(Point origin) { packed_.store(pack(origin), std::memory_order_relaxed); }
    Point load() const { return unpack(packed_.load(std::memory_order_relaxed)); }
    // The position as one number, equal for equal positions: a cheap look, from any
    // thread, whether it changed.
    std::uint64_t packed() const { return packed_.load(std::memory_order_relaxed); }

private:
    static std::uint64_t pack(Point p) {
        return (std::uint64_t{static_cast<std::uint32_t>(p.x)} << 32) | static_cast<std::uint32_t>(p.y);
    }
    static Point unpack(std::uint64_t word) {
        return {static_cast<std::int32_t>(static_cast<std::uint32_t>(word >> 32)),
                static_cast<std::int32_t>(static_cast<std::uint32_t>(word))};
    }

    std::atomic<std::uint64_t> packed_;
};
