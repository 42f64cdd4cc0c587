// Splits per-pixel work over the cores: rows [0, count) are cut into contiguous
// bands, each band runs on a thread of the compositor's own pool while the caller
// runs the first one, and the call returns when every band is done. The pool's
// threads are joined when the program ends; bands must not call runInBands again.
#pragma once

#include <functional>

// Calls work(begin, end) for disjoint bands covering [0, count); bands of fewer than
// minRows rows are not split further. Runs inline when count is small.
void runInBands(int count, const std::function<void(int begin, int end)>& work, int minRows = 16);

// How many threads runInBands uses at most (the caller included).
int bandThreadCount();
