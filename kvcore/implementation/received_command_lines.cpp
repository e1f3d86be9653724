#include "kvcore/implementation/received_command_lines.h"

#include "basic/ptr_array.h"

namespace {

// Made by the application's PreInit, freed by its Cleanup.
PTRARRAY_OWNING_OBJECTS* g_lines = nullptr;

}  // namespace

PTRARRAY* GetReceivedCommandLines() { return g_lines; }

void CreateReceivedCommandLines() {
    FreeReceivedCommandLines();
    g_lines = new PTRARRAY_OWNING_OBJECTS;
}

void FreeReceivedCommandLines() {
    delete g_lines;
    g_lines = nullptr;
}
