#pragma once
// Runs a method's body so that nothing but a status leaves it: the result starts at its default,
// the body sets it, and a failure ends the body with its status (the result keeps what was set).
#include "scalelib/ScaleError.h"

#include <new>

namespace pimvelle {

template <typename Result, typename Body> PvStatus guarded(Result* result, Result byDefault, Body body) {
    if (!result)
        return PV_E_POINTER;
    *result = byDefault;
    try {
        body(*result);
        return PV_S_OK;
    } catch (const ScaleError& e) {
        return e.status;
    } catch (const std::bad_alloc&) {
        return static_cast<PvStatus>(0x8007000E); // out of memory
    } catch (...) {
        return PV_E_UNEXPECTED;
    }
}

inline PvBool toPvBool(bool b) {
    return b ? PvTrue : PvFalse;
}

} // namespace pimvelle
