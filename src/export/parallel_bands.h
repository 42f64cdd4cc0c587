// Splits per-pixel work over the cores: rows [0, count) are cut into chunks that
// the caller and the threads of the compositor's own pool take in turn, and the
// call returns when every chunk is done. The caller works too, so a pool thread
// that is slow to wake on a busy machine delays nothing but its own chunk. Work
// too small to be worth a thread runs inline. Chunks must not call runInBands.
#pragma once

#include <functional>

// Calls work(begin, end) for disjoint row ranges covering [0, count). workPerRow is
// a rough cost of one row (say, pixels times passes): it sets how finely to split.
void runInBands(int count, const std::function<void(int begin, int end)>& work, double workPerRow);

// How many threads runInBands uses at most (the caller included).
int bandThreadCount();

// While one lives, runInBands on the constructing thread does every chunk itself,
// in order, cut exactly as the pool would cut them (so the pixels are the same).
// For threads that already run side by side with others of their kind, such as the
// export's compose threads: there the pool's hand-over and wake-ups cost more CPU
// than it saves, and that CPU is taken from the encoder.
class BandsInline {
public:
    BandsInline();
    ~BandsInline();
    BandsInline(const BandsInline&) = delete;
    BandsInline& operator=(const BandsInline&) = delete;

private:
    bool previous_;
};
