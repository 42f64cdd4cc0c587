/*
 * Counts the CPUs in this process's affinity mask, or else the online CPUs, and never returns less
 * than 1, since sysconf gives -1 on error.
 */
#include "platform/usable_cpu_count.h"

#include <sched.h>
#include <unistd.h>

#include <algorithm>

int usableCpuCount() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int count = CPU_COUNT(&set);
        if (count > 0) return count;
    }
    // Without an affinity mask: the online CPUs.
    return static_cast<int>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
}
