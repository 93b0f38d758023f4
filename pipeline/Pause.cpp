#include "pipeline/Pause.h"

#include "platform/Clock.h"

namespace corvane {

void PAUSE(const Clock& clock, double seconds) {
    const double start = clock.secondsSinceMidnight();
    for (;;) {
        const double now = clock.secondsSinceMidnight();
        if (!(now - start < seconds) || now < start)
            break;
    }
}

} // namespace corvane
