// fuzz-libs: ui_screen
// Dotted object and model paths from the UI's scripts, resolved in a
// global namespace that holds a nested namespace with one child.
#include "basic/atom_table.h"
#include "basic/imodel.h"
#include "basic/value_object.h"
#include "ui/description/kvui_namespace.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    ATOM_TABLE* atoms = GetGlobalAtomTable();
    KVUI_NAMESPACE* global = new KVUI_NAMESPACE(nullptr);
    KVUI_NAMESPACE* inner = new KVUI_NAMESPACE(*global, atoms->Intern("inner", false));
    inner->SetNameAtom(atoms->Intern("inner", false));
    global->AddChild(inner);
    VALUE_OBJECT* leaf = new VALUE_OBJECT();
    leaf->SetStaticName("leaf");
    inner->AddChild(leaf);
    const char* text = reinterpret_cast<const char*>(data);
    global->ResolvePath(text, int32_t(size), false);
    global->ResolvePath(text, int32_t(size), true);
    inner->ResolvePath(text, int32_t(size), true);
    global->ResolveModelPath(0, text, int32_t(size), nullptr);
    global->GetModel()->GetMember(3, text, int32_t(size));
    inner->ResolveModelPath(0, text, int32_t(size), nullptr);
    global->Release();
    return 0;
}
