#pragma once
// The failure of a method's own work (an index outside a report, a number that does not fit):
// it ends the method, and the method's guard turns it into the call's status.
#include "scalelib/Pimvelle.h"

namespace pimvelle {

struct ScaleError {
    PvStatus status;
};

[[noreturn]] inline void fail(PvStatus status) {
    throw ScaleError{status};
}

} // namespace pimvelle
