/*
 * Wraps dlopen, dlsym and dlclose behind module handles. Each call sorts out built-in modules
 * before taking the loader lock, so only real shared objects reach the dl functions.
 */
#include "platform/dynamic_library.h"

#include <dlfcn.h>

#include <mutex>

#include "platform/builtin_modules.h"

namespace platform {

namespace {

// dlerror keeps its text per thread but some C libraries share it; one lock
// keeps a call and its error text together.
std::mutex& LoaderMutex() {
    // Allocated once and never deleted, so libraries can still be loaded or freed while static
    // destructors run at exit.
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

}  // namespace

MODULE_HANDLE LoadLibrary(const char* path, std::string* error) {
    if (!path || !*path) {
        if (error) *error = "empty library path";
        return nullptr;
    }
    if (MODULE_HANDLE builtin = LoadBuiltinModule(path)) return builtin;
    std::lock_guard<std::mutex> lock(LoaderMutex());
    void* module = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (!module && error) {
        const char* reason = dlerror();
        *error = reason ? reason : "cannot load library";
    }
    return static_cast<MODULE_HANDLE>(module);
}

void* GetProcAddress(MODULE_HANDLE module, const char* name) {
    if (!module || !name) return nullptr;
    if (IsBuiltinModule(module)) return GetBuiltinProcAddress(module, name);
    std::lock_guard<std::mutex> lock(LoaderMutex());
    return dlsym(module, name);
}

bool FreeLibrary(MODULE_HANDLE module) {
    if (!module) return false;
    // A built-in handle did not come from dlopen and must not reach dlclose; freeing it succeeds
    // with nothing unloaded.
    if (IsBuiltinModule(module)) return true;
    std::lock_guard<std::mutex> lock(LoaderMutex());
    return dlclose(module) == 0;
}

}  // namespace platform
