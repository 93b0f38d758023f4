#pragma once
namespace corvane {
class Clock;

// PAUSE: busy-waits on the clock for the given seconds without processing events; ends at once
// when the clock passes midnight, and after one reading for 0 or less.
void PAUSE(const Clock& clock, double seconds);

} // namespace corvane
