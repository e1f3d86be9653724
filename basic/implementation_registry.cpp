/*
 * Collects implementations, start-up hooks and shutdown functions in growable arrays, one set per
 * registry. Registration objects call GetImplementationRegistry, which creates the registry on
 * demand, and then append to it; later the hooks and functions are run from the same arrays.
 * Adding may move an array, so pointers from the getters hold only until the next add or trim.
 */
#include "basic/implementation_registry.h"

#include <cassert>

#include <cstdlib>
#include <cstring>
#include <new>

namespace {

// Zero-initialised before any static initialiser runs, so registrations
// from any translation unit find it ready.
IMPLEMENTATION_REGISTRY* g_registries[IMPLEMENTATION_REGISTRY::REGISTRY_COUNT];

// Makes room for one more element: grows a full array by `growth`
// elements through the C runtime. False (array unchanged) when out of memory.
bool MakeRoom(void** items, uint32_t count, uint32_t* capacity, size_t elementSize, uint32_t growth) {
    if (count < *capacity) return true;
    // Capacities go 0, 100, 200 when nothing is trimmed. The first call passes a null block, which
    // realloc treats as a plain allocation.
    const uint32_t wanted = *capacity + growth;
    void* grown = std::realloc(*items, static_cast<size_t>(wanted) * elementSize);
    if (!grown) return false;
    *items = grown;
    *capacity = wanted;
    return true;
}

// Sets the capacity to the count (a count of 0 frees the block).
void Shrink(void** items, uint32_t count, uint32_t* capacity, size_t elementSize) {
    if (*capacity == count) return;
    // Freed explicitly because what realloc does with size 0 depends on the C runtime.
    if (count == 0) {
        std::free(*items);
        *items = nullptr;
        *capacity = 0;
        return;
    }
    void* shrunk = std::realloc(*items, static_cast<size_t>(count) * elementSize);
    if (!shrunk) return;  // keeps the larger block
    *items = shrunk;
    *capacity = count;
}

template <typename T>
bool MakeRoomFor(T** items, uint32_t count, uint32_t* capacity) {
    // A T* cannot be accessed through a void**, so a local void* stands between. On failure it
    // still holds the old block, and storing it back changes nothing.
    void* raw = *items;
    const bool ok = MakeRoom(&raw, count, capacity, sizeof(T), IMPLEMENTATION_REGISTRY::GROWTH);
    *items = static_cast<T*>(raw);
    return ok;
}

template <typename T>
void ShrinkToCount(T** items, uint32_t count, uint32_t* capacity) {
    void* raw = *items;
    Shrink(&raw, count, capacity, sizeof(T));
    *items = static_cast<T*>(raw);
}

}  // namespace

IMPLEMENTATION_REGISTRY::~IMPLEMENTATION_REGISTRY() {
    std::free(hooks_.items);
    std::free(functions_.items);
    std::free(entries_.items);
}

bool IMPLEMENTATION_REGISTRY::AddImplementation(IMPL_FACTORY* factory, const INTERFACE_NAME* holder, const char* name,
                                                int32_t flags) {
    if (!MakeRoomFor(&entries_.items, entries_.count, &entries_.capacity)) return false;
    // Only the pointers are kept, so the factory, holder and name must live as long as the
    // registry is used.
    entries_.items[entries_.count++] = IMPL_ENTRY{factory, holder, name, flags};
    return true;
}

// The two parts are independent: when one array cannot grow, the other part is still added. False
// therefore does not mean that nothing was registered.
bool IMPLEMENTATION_REGISTRY::AddHooks(INIT_HOOK_FUNCTION initHook, SHUTDOWN_FUNCTION shutdownFunction,
                                       int32_t order) {
    bool ok = true;
    if (initHook) {
        if (MakeRoomFor(&hooks_.items, hooks_.count, &hooks_.capacity)) {
            // With orders 4, 100, 100 and a new 100, at becomes 1 and the two later hooks move up
            // one place.
            uint32_t at = 0;
            while (at < hooks_.count && hooks_.items[at].order < order) ++at;
            // The ranges overlap, so memcpy would not do.
            std::memmove(hooks_.items + at + 1, hooks_.items + at, (hooks_.count - at) * sizeof(INIT_HOOK));
            hooks_.items[at] = INIT_HOOK{initHook, order};
            ++hooks_.count;
        } else {
            ok = false;
        }
    }
    if (shutdownFunction) {
        if (MakeRoomFor(&functions_.items, functions_.count, &functions_.capacity)) {
            functions_.items[functions_.count++] = shutdownFunction;
        } else {
            ok = false;
        }
    }
    return ok;
}

void IMPLEMENTATION_REGISTRY::RunHooks(void* argument) const {
    for (uint32_t i = 0; i < hooks_.count; ++i) hooks_.items[i].function(argument);
}

void IMPLEMENTATION_REGISTRY::RunFunctions() const {
    for (uint32_t i = 0; i < functions_.count; ++i) functions_.items[i]();
}

// A trimmed array is full: 130 entries in room for 200 shrink to 130, and the next add grows it to
// 230.
void IMPLEMENTATION_REGISTRY::Trim() {
    ShrinkToCount(&hooks_.items, hooks_.count, &hooks_.capacity);
    ShrinkToCount(&functions_.items, functions_.count, &functions_.capacity);
    ShrinkToCount(&entries_.items, entries_.count, &entries_.capacity);
}

IMPLEMENTATION_REGISTRY* GetImplementationRegistry(int32_t index, bool onlyIfExists) {
    if (index < 0 || index >= IMPLEMENTATION_REGISTRY::REGISTRY_COUNT) return nullptr;
    // A reference, so that the new registry lands in the table. After a failed allocation the slot
    // stays null and the next call tries again.
    IMPLEMENTATION_REGISTRY*& slot = g_registries[index];
    if (!slot && !onlyIfExists) {
        // The C runtime heap, like the arrays inside.
        void* memory = std::calloc(1, sizeof(IMPLEMENTATION_REGISTRY));
        // Built in place on calloc memory, so it must never be passed to delete.
        if (memory) slot = new (memory) IMPLEMENTATION_REGISTRY();
    }
    return slot;
}

void TrimImplementationRegistries() {
    for (IMPLEMENTATION_REGISTRY* registry : g_registries) {
        if (registry) registry->Trim();
    }
}

IMPL_REGISTRATION::IMPL_REGISTRATION(IMPL_FACTORY* factory, const INTERFACE_NAME* holder, const char* name,
                                     int32_t flags) {
    if (IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(0, false)) {
        registry->AddImplementation(factory, holder, name, flags);
    }
}

HOOK_REGISTRATION::HOOK_REGISTRATION(int32_t registryIndex, INIT_HOOK_FUNCTION initHook,
                                     SHUTDOWN_FUNCTION shutdownFunction, int32_t order) {
    // A close phase has no registry: such a hook would never run.
    assert(registryIndex >= 0 && registryIndex < IMPLEMENTATION_REGISTRY::REGISTRY_COUNT);
    // Where assert is compiled out, an index out of range gets null here and registers nothing.
    if (IMPLEMENTATION_REGISTRY* registry = GetImplementationRegistry(registryIndex, false)) {
        registry->AddHooks(initHook, shutdownFunction, order);
    }
}
