// The library's exported entry points: the class factory by class id, can-unload-now, and the
// registration file. Everything else in the library stays hidden (see pimvelle.map).
#include "scalelib/ClassRegistry.h"
#include "scalelib/OrbekUSBScale.h"
#include "scalelib/hid/ScriptedHidTransport.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

using namespace pimvelle;

namespace {

// Counts LockServer(True) calls not yet matched by a False. PimvelleCanUnloadNow keeps the library
// loaded while it is above zero.
std::atomic<long> g_serverLocks{0};

// Both ids are compared in canonical form. An id whose canonical form is empty matches nothing,
// not even another such id, so a null or malformed id is always refused.
bool sameClassId(const char* a, const char* b) {
    const std::string ca = canonicalClassId(a);
    return !ca.empty() && ca == canonicalClassId(b);
}

class OrbekUSBScaleFactory final : public PvClassFactory {
public:
    PvStatus QueryInterface(const char* iid, void** object) override {
        if (!object)
            return PV_E_POINTER;
        *object = nullptr;
        // The factory answers both the factory and the base interface id with the same pointer.
        // Any other id leaves *object null.
        if (!sameClassId(iid, IID_PvClassFactory) && !sameClassId(iid, IID_PvUnknown))
            return PV_E_NOINTERFACE;
        *object = static_cast<PvClassFactory*>(this);
        return PV_S_OK;
    }
    // The factory is one static object: its count does not keep the library loaded.
    uint32_t AddRef() override { return 2; }
    uint32_t Release() override { return 1; }

    PvStatus CreateInstance(PvUnknown* outer, const char* iid, void** object) override {
        if (!object)
            return PV_E_POINTER;
        *object = nullptr;
        if (outer)
            return PV_E_NOAGGREGATION;
        try {
            auto* scale = new OrbekUSBScale(hid::systemHidTransport());
            // If the object does not answer iid, *object stays null, and the following Release
            // destroys the new object.
            const PvStatus status = scale->QueryInterface(iid, object);
            scale->Release(); // the interface's reference remains, or the object goes
            return status;
        } catch (...) {
            return static_cast<PvStatus>(0x8007000E);
        }
    }
    PvStatus LockServer(PvBool lock) override {
        // Only exactly PvTrue locks, and any other value unlocks. An unlock at zero is ignored, so
        // extra False calls cannot make the count negative.
        if (lock == PvTrue)
            ++g_serverLocks;
        else if (g_serverLocks > 0)
            --g_serverLocks;
        return PV_S_OK;
    }
};

// The one factory, handed out by PimvelleGetClassObject. Its AddRef and Release change nothing.
OrbekUSBScaleFactory g_factory;

// Asks dladdr which loaded object holds PimvelleGetClassObject, then resolves links with realpath.
// It gives an empty text on any failure, and registration then fails.
std::string thisLibraryPath() {
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&PimvelleGetClassObject), &info) == 0 || !info.dli_fname)
        return {};
    char resolved[PATH_MAX];
    if (!realpath(info.dli_fname, resolved))
        return {};
    return resolved;
}

// Creates each prefix that ends before a "/", then the whole folder, with mode 0700; existing
// folders are accepted. For "/a/b" it creates "/a", then "/a/b". Starting at 1 skips the empty
// prefix of an absolute path.
bool makeFolders(const std::string& folder) {
    for (size_t i = 1; i <= folder.size(); ++i) {
        if (i == folder.size() || folder[i] == '/') {
            const std::string part = folder.substr(0, i);
            if (::mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
                return false;
        }
    }
    return true;
}

} // namespace

extern "C" {

__attribute__((visibility("default"))) PvStatus PimvelleGetClassObject(const char* clsid, const char* iid,
                                                                       void** object) {
    if (!object)
        return PV_E_POINTER;
    *object = nullptr;
    // The class id is checked first; the factory's QueryInterface then checks iid.
    if (!sameClassId(clsid, CLSID_OrbekUSBScale))
        return PV_E_CLASSNOTAVAILABLE;
    return g_factory.QueryInterface(iid, object);
}

__attribute__((visibility("default"))) PvStatus PimvelleCanUnloadNow() {
    return OrbekUSBScale::liveObjects() == 0 && g_serverLocks == 0 ? PV_S_OK : PV_S_FALSE;
}

__attribute__((visibility("default"))) PvStatus PimvelleRegisterServer() {
    const std::string file = classRegistrationFile(CLSID_OrbekUSBScale);
    const std::string library = thisLibraryPath();
    if (file.empty() || library.empty())
        return PV_E_REGISTRATION;
    // The folder is the registration file's path up to its last "/".
    const std::string folder = file.substr(0, file.rfind('/'));
    if (!makeFolders(folder))
        return PV_E_REGISTRATION;
    // Written to a temporary file and renamed, so a reader never sees half a path.
    const std::string temporary = file + ".tmp" + std::to_string(::getpid());
    // The "e" flag of glibc opens the file close-on-exec.
    FILE* f = std::fopen(temporary.c_str(), "we");
    if (!f)
        return PV_E_REGISTRATION;
    const bool written = std::fprintf(f, "%s\n", library.c_str()) > 0;
    // The file is closed even when writing failed. On any failure the temporary file is removed
    // and an existing registration is left untouched.
    if (std::fclose(f) != 0 || !written || std::rename(temporary.c_str(), file.c_str()) != 0) {
        std::remove(temporary.c_str());
        return PV_E_REGISTRATION;
    }
    return PV_S_OK;
}

__attribute__((visibility("default"))) PvStatus PimvelleUnregisterServer() {
    const std::string file = classRegistrationFile(CLSID_OrbekUSBScale);
    if (file.empty())
        return PV_E_REGISTRATION;
    // A file that is already gone counts as success, so unregistering twice succeeds.
    if (std::remove(file.c_str()) != 0 && errno != ENOENT)
        return PV_E_REGISTRATION;
    return PV_S_OK;
}

} // extern "C"
