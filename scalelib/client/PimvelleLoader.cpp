/*
 * Resolves a class id to a library path and creates one scale object from that library.
 * libraryForClass takes the first line of the registration file when it is an absolute path, else
 * libpimvelle.so beside the executable. createOrbekUSBScale loads the library with dlopen, gets
 * the factory through PimvelleGetClassObject, creates the object and releases the factory. The
 * dlopen handle lives in a shared_ptr whose deleter asks the library's PimvelleCanUnloadNow, and
 * each PvPtr shares it, so the library stays mapped while any pointer to its objects lives.
 */
#include "scalelib/client/PimvelleLoader.h"

#include "scalelib/ClassRegistry.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>

namespace pimvelle {

namespace {

using GetClassObject = PvStatus (*)(const char*, const char*, void**);
using CanUnloadNow = PvStatus (*)();

std::string executableFolder() {
    char path[PATH_MAX];
    // readlink writes no terminator, so the returned length sets the text. The folder is
    // everything before the last "/".
    const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0)
        return {};
    std::string exe(path, static_cast<size_t>(n));
    return exe.substr(0, exe.rfind('/'));
}

// Closes the library once nothing made from it is alive (asked of the library itself).
void closeLibrary(void* handle) {
    // Without the symbol the library is closed anyway. When it answers PV_S_FALSE, the handle
    // stays open.
    auto canUnload = reinterpret_cast<CanUnloadNow>(dlsym(handle, "PimvelleCanUnloadNow"));
    if (!canUnload || canUnload() == PV_S_OK)
        dlclose(handle);
}

// The first line of the registration file, read from a regular file only and never past a path's
// length: a FIFO or a device at its name would block the program's start, a huge file fill its
// memory.
std::string registeredLine(const std::string& file) {
    // O_NONBLOCK keeps the open itself from waiting on a FIFO, before fstat can reject it.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return {};
    std::string text;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        char buffer[PATH_MAX + 2];
        size_t got = 0;
        // Reads at most PATH_MAX + 2 bytes and retries a read interrupted by a signal.
        while (got < sizeof buffer) {
            const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            got += static_cast<size_t>(n);
        }
        text.assign(buffer, got);
    }
    ::close(fd);
    const size_t end = text.find('\n');
    // A first line longer than any path names no library.
    if (end == std::string::npos && text.size() == PATH_MAX + 2)
        return {};
    return text.substr(0, end);
}

} // namespace

std::string libraryForClass(const char* classId) {
    const std::string file = classRegistrationFile(classId);
    if (!file.empty()) {
        std::string line = registeredLine(file);
        // Trailing carriage returns and spaces are stripped, so a file with CRLF line ends still
        // gives a usable path.
        while (!line.empty() && (line.back() == '\r' || line.back() == ' '))
            line.pop_back();
        // Only an absolute path is taken. Anything else falls back to the library beside the
        // executable.
        if (!line.empty() && line.front() == '/')
            return line;
    }
    const std::string folder = executableFolder();
    return folder.empty() ? std::string() : folder + "/libpimvelle.so";
}

CreateResult createOrbekUSBScale(const char* classId, const std::string& libraryOverride) {
    CreateResult r;
    r.library = libraryOverride.empty() ? libraryForClass(classId) : libraryOverride;
    if (r.library.empty()) {
        r.status = PV_E_CLASSNOTAVAILABLE;
        r.error = "no library for the class";
        return r;
    }
    // RTLD_NOW resolves every symbol while loading, so an unresolvable library fails here rather
    // than later. RTLD_LOCAL keeps its symbols from other libraries.
    void* handle = dlopen(r.library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        r.status = PV_E_CLASSNOTAVAILABLE;
        const char* e = dlerror();
        r.error = e ? e : "the library cannot be loaded";
        return r;
    }
    // From here every return drops this share. On a failure no object is alive, so closeLibrary
    // can unload the library at once.
    std::shared_ptr<void> module(handle, closeLibrary);
    auto getClassObject = reinterpret_cast<GetClassObject>(dlsym(handle, "PimvelleGetClassObject"));
    if (!getClassObject) {
        r.status = PV_E_CLASSNOTAVAILABLE;
        r.error = "the library has no class factory";
        return r;
    }
    void* factoryPtr = nullptr;
    r.status = getClassObject(classId, IID_PvClassFactory, &factoryPtr);
    if (!pvSucceeded(r.status) || !factoryPtr) {
        r.error = "the class is not available";
        return r;
    }
    auto* factory = static_cast<PvClassFactory*>(factoryPtr);
    void* objectPtr = nullptr;
    r.status = factory->CreateInstance(nullptr, IID_OrbekUSBScale, &objectPtr);
    factory->Release();
    if (!pvSucceeded(r.status) || !objectPtr) {
        r.error = "the object cannot be created";
        return r;
    }
    // The PvPtr takes over the reference from CreateInstance and a share of the handle, which
    // keeps the library loaded.
    r.object = PvPtr<_OrbekUSBScale>(static_cast<_OrbekUSBScale*>(objectPtr), module);
    return r;
}

} // namespace pimvelle
