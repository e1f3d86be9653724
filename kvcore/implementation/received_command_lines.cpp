#include "kvcore/implementation/received_command_lines.h"

#include "basic/ptr_array.h"

namespace {

PTRARRAY* g_lines = nullptr;

}  // namespace

PTRARRAY* GetReceivedCommandLines() { return g_lines; }

void CreateReceivedCommandLines() {
    FreeReceivedCommandLines();
    g_lines = new PTRARRAY(true);
}

void FreeReceivedCommandLines() {
    if (!g_lines) return;
    g_lines->DeleteAll();
    delete g_lines;
    g_lines = nullptr;
}
