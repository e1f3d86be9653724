/*
 * Forwards the program's allocation calls to one process-wide MEMORY_HEAP, which is built on first
 * use and never destroyed, so blocks can still be freed during static destruction. The leak-check
 * flag is separate: an atomic, on until a setting is read.
 */
#include "basic/memory.h"

#include <atomic>

#include "basic/config_text_lookup.h"
#include "basic/memory_heap.h"
#include "basic/settings_store.h"

namespace {

std::atomic<bool> g_leakCheck{true};

}  // namespace

void* AllocMemory(size_t n) { return MEMORY_HEAP::Process().Alloc(n); }

void FreeMemory(void* p) { MEMORY_HEAP::Process().Free(p); }

void* ReallocMemory(void* p, size_t n) { return MEMORY_HEAP::Process().Realloc(p, n); }

void* AllocMemoryLarge(size_t n) { return MEMORY_HEAP::Process().AllocLarge(n); }

void FreeMemoryLarge(void* p) { MEMORY_HEAP::Process().FreeLarge(p); }

void* DAZU_malloc(size_t n) { return MEMORY_HEAP::Process().Malloc(n); }

void* DAZU_blockmalloc(size_t n, bool sizeClassFlag) { return MEMORY_HEAP::Process().BlockMalloc(n, sizeClassFlag); }

void* ReallocLarge(void* p, size_t n) { return MEMORY_HEAP::Process().ReallocLarge(p, n); }

bool EnsureMemoryAvailable(size_t n) { return MEMORY_HEAP::Process().EnsureAvailable(n); }

// The first call to Process() builds the heap, whose constructor fills in the size classes; later
// calls change nothing.
void InitSizeClasses() { MEMORY_HEAP::Process(); }

void DestroyMemoryManager() { MEMORY_HEAP::Process().DestroyManager(); }

void ServicePendingAllocations() { MEMORY_HEAP::Process().ServicePending(); }

void ReadLeakCheckSetting(CONFIG_TEXT_LOOKUP& config) {
    WSTRING text;
    // Stays 1 when the setting is missing, which keeps the check on; a text that parses to 0 turns
    // it off.
    int32_t value = 1;
    if (config.GetText(WSTRING::ConstructLiteral(u"debug"), WSTRING::ConstructLiteral(u"leak_check"), &text)) {
        ParseHexOrDecimal(text.GetText(), value);
    }
    g_leakCheck.store(value != 0);
}

bool IsLeakCheckEnabled() { return g_leakCheck.load(); }
