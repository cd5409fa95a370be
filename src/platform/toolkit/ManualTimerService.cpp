/*
 * Walks the clock from deadline to deadline, running what is due at each stop.
 */
#include "platform/toolkit/ManualTimerService.h"

#include <algorithm>

namespace toolkit {

void ManualTimerService::advance(Duration by) {
    const Duration end = now_ + by;
    for (auto next = nextDeadline(); next && *next <= end; next = nextDeadline()) {
        // An overdue deadline must not turn the clock back.
        now_ = std::max(now_, *next);
        runDueTimers();
    }
    now_ = end;
}

}  // namespace toolkit
