#pragma once
// The program's side of the scale library: creates an object by class id. The library is the one
// named by the class's registration file (see ClassRegistry.h), else libpimvelle.so beside the
// running executable; it is loaded with dlopen and unloaded when the last object made from it is
// gone and the library agrees.
#include "scalelib/client/PvPtr.h"

#include <string>

namespace pimvelle {

struct CreateResult {
    PvPtr<_OrbekUSBScale> object;
    PvStatus status = PV_E_UNEXPECTED;
    std::string library; // the library tried
    std::string error;   // why it failed, for the log
};

// libraryOverride, when not empty, is used instead of the registration file and the default.
CreateResult createOrbekUSBScale(const char* classId = CLSID_OrbekUSBScale, const std::string& libraryOverride = {});

// The library a class id resolves to (registration file, else beside the executable).
std::string libraryForClass(const char* classId);

} // namespace pimvelle
