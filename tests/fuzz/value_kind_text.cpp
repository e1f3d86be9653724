// fuzz-libs: ui_description_values
// The value kinds' text rules: the first byte picks a kind, the rest is a
// value as a user list or a description writes it; the model made is
// written back, and the same text is read as a typed cell ("kind:value").
#include "ui/description/values/typed_cell_model.h"
#include "ui/description/values/value_kind.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static VALUE_KIND_REGISTRY registry;
    const auto& entries = registry.GetEntries();
    VALUE_KIND* kind = VALUE_KIND_REGISTRY::KindOf(entries[data[0] % entries.size()].kindWord);
    const CSTRING_REF text(reinterpret_cast<const char*>(data) + 1, int32_t(size - 1));
    {
        TAGGED_MODEL model = kind->CreateFromText(text);
        if (model.Get() != nullptr) {
            FormatModelValue(*kind, model.Get());
            kind->ReleaseModel(model.Get());
        }
    }
    TYPED_CELL_MODEL cell(&registry);
    cell.ReadText(text);
    FormatModelValue(*registry.Find("userdata"), &cell);
    return 0;
}
