// fuzz-libs: ui_description_formats
// The placeholder text reader on wide text (the input read as UTF-16LE),
// with and without translated pieces, over a model registry that finds a
// model of the asked kind for every path that starts with "m": the
// placeholders' formats, modes and display parts are read and their
// chunks made, attached, detached and destroyed. No format store and no
// localization exist, as before start-up.
#include "databind/model_path.h"
#include "databind/slots.h"
#include "databind/value_models.h"
#include "ui/description/formats/combined_text.h"
#include "ui/description/formats/placeholder_text.h"

#include <cstdint>
#include <cstring>
#include <string>

namespace {

class FUZZ_MODELS : public MODEL_PATH_REGISTRY {
public:
    bool IsAvailable() override { return true; }
    bool ModelExists(int32_t kind, const char* path, int32_t length) override {
        return GetModel(kind, path, length) != nullptr;
    }
    IMODEL* GetModel(int32_t kind, const char* path, int32_t length) override {
        if (length < 1 || path[0] != 'm') return nullptr;
        switch (kind) {
        case MODEL_KIND_GENERIC:
        case MODEL_KIND_INT:
            return &intModel;
        case MODEL_KIND_BOOL:
            return &boolModel;
        case MODEL_KIND_QWORD:
            return &qwordModel;
        case MODEL_KIND_DOUBLE:
            return &doubleModel;
        case MODEL_KIND_CSTRING:
            return &narrowModel;
        case MODEL_KIND_WSTRING:
            return &wideModel;
        case MODEL_KIND_DATE:
            return &dateModel;
        case MODEL_KIND_TIME:
            return &timeModel;
        case MODEL_KIND_TIMESPAN:
            return &spanModel;
        case MODEL_KIND_GCOOR:
            return &gcoorModel;
        default:
            return nullptr;
        }
    }

    INT_VALUE_MODEL intModel;
    BOOL_VALUE_MODEL boolModel;
    QWORD_VALUE_MODEL qwordModel;
    DOUBLE_VALUE_MODEL doubleModel;
    CSTRING_VALUE_MODEL narrowModel;
    WSTRING_VALUE_MODEL wideModel;
    DATE_VALUE_MODEL dateModel;
    TIME_VALUE_MODEL timeModel;
    TIMESPAN_VALUE_MODEL spanModel;
    GCOOR_VALUE_MODEL gcoorModel;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static FUZZ_MODELS* models = [] {
        auto* registry = new FUZZ_MODELS();
        SetModelPathRegistry(registry);
        return registry;
    }();
    std::u16string text(size / 2, u'\0');
    if (!text.empty()) std::memcpy(&text[0], data, text.size() * 2);
    const WSTRING wide = WSTRING::ConstructFromChars(text.data(), static_cast<int32_t>(text.size()));
    for (bool translatePieces : {false, true}) {
        models->wideModel.Set(WSTRING());
        COMBINED_TEXT container;
        if (!ParsePlaceholderText(container, wide, translatePieces)) continue;
        container.Attach();
        models->intModel.Set(models->intModel.Get() + 1);
        // A piece of the input: the model's text must not grow from run to
        // run.
        models->wideModel.Set(container.GetText().Mid(0, 16));
        container.Detach();
    }
    return 0;
}
