// pimvelle-register [-u] [library]: registers (or with -u unregisters) the scale library's class
// for the current user, by calling the library's own entry point. The library defaults to
// libpimvelle.so beside this program.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    bool unregister = false;
    std::string library;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "-u") == 0)
            unregister = true;
        else
            library = argv[i];
    }
    if (library.empty()) {
        char path[PATH_MAX];
        const ssize_t n = ::readlink("/proc/self/exe", path, sizeof path - 1);
        if (n <= 0)
            return 2;
        library.assign(path, static_cast<size_t>(n));
        library = library.substr(0, library.rfind('/')) + "/libpimvelle.so";
    }
    void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        std::fprintf(stderr, "pimvelle-register: %s\n", dlerror());
        return 1;
    }
    using Entry = int (*)();
    auto entry =
        reinterpret_cast<Entry>(dlsym(handle, unregister ? "PimvelleUnregisterServer" : "PimvelleRegisterServer"));
    const int status = entry ? entry() : -1;
    if (status != 0)
        std::fprintf(stderr, "pimvelle-register: failed (status 0x%08X)\n", static_cast<unsigned>(status));
    dlclose(handle);
    return status == 0 ? 0 : 1;
}
