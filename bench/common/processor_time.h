#pragma once

#include <sys/resource.h>

namespace bench {

// Processor time of this process and of the children it waited for (the checker, the
// converter, the sqlite3 program). The machine is shared: the clock also counts the
// waiting for a processor, and this shows how much of a figure was work.
inline double processorSeconds() {
    double total = 0;
    for (int who : {RUSAGE_SELF, RUSAGE_CHILDREN}) {
        rusage u{};
        getrusage(who, &u);
        total +=
            u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    }
    return total;
}

} // namespace bench
