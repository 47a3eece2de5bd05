// Loads the network module on the first call into one of its stubs
// (NetworkStubs.cmake writes the stubs, their slots and the names).
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>

extern "C" {
extern void* veltra_network_slots[];
extern const unsigned veltra_network_count;
extern const char veltra_network_names[];
[[gnu::visibility("hidden")]] void* veltra_network_resolve(unsigned index);
}

namespace {

[[noreturn]] void CannotLoad(const char* what)
{
    // As when a library the program needs is missing at its start.
    std::fprintf(stderr, "VeltraIM: cannot load the network module: %s\n", what);
    std::abort();
}

void LoadModule()
{
    void* module = ::dlopen(VELTRA_NETWORK_MODULE, RTLD_NOW | RTLD_LOCAL);
    if (!module) CannotLoad(::dlerror());
    const char* name = veltra_network_names;
    for (unsigned i = 0; i < veltra_network_count; ++i, name += std::strlen(name) + 1) {
        void* function = ::dlsym(module, name);
        if (!function) CannotLoad(name);
        // Other threads may be jumping through the slots meanwhile.
        __atomic_store_n(&veltra_network_slots[i], function, __ATOMIC_RELEASE);
    }
}

}  // namespace

void* veltra_network_resolve(unsigned index)
{
    static std::once_flag loaded;
    std::call_once(loaded, LoadModule);
    return __atomic_load_n(&veltra_network_slots[index], __ATOMIC_ACQUIRE);
}
