// How many CPUs this process may run on: its affinity mask, which a cpuset
// cgroup (a container, a confined benchmark) or taskset narrows, not the
// machine's count. Thread pools are sized from it so a confined process is not
// oversubscribed.
#pragma once

int usableCpuCount();
