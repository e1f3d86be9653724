// fuzz-libs: ui_elements
// The texts of a button's properties: the click action of CLICKMODEL (a
// command name and its words), the background's grab words (BMPALIGN,
// BMPVALIGN) and the icon's (ICONGRABX, ICONGRABY). An action holds one
// cell per word after the command, the command and the call; grab words
// set nothing but their bits.
#include "basic/variant.h"
#include "basic/variant_list.h"
#include "databind/call_model.h"
#include "databind/model_path.h"
#include "tests/fuzz/fuzz_input.h"
#include "ui/description/expressions/expression_object.h"
#include "ui/elements/button/button.h"
#include "ui/elements/button/button_atoms.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>

namespace {

class NOTHING : public CALL_FUNCTOR {
public:
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override { *argCount = *requiredCount = 0; }
    int32_t Invoke(CALL_ARGS&) override { return 0; }
    int32_t GetArgType(int32_t) override { return 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }
};

// Knows the command "cmd" only.
class ONE_COMMAND : public MODEL_PATH_REGISTRY {
public:
    bool IsAvailable() override { return true; }
    bool ModelExists(int32_t kind, const char* path, int32_t length) override {
        return GetModel(kind, path, length) != nullptr;
    }
    IMODEL* GetModel(int32_t, const char* path, int32_t length) override {
        return std::string(path, size_t(length)) == "cmd" ? &command : nullptr;
    }
    CALL_MODEL command{std::make_unique<NOTHING>()};
};

int32_t WordsAfterTheFirst(const std::string& text) {
    std::istringstream words(text);
    std::string word;
    int32_t count = -1;
    while (std::getline(words, word, ' ')) count += word.empty() ? 0 : 1;
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static ONE_COMMAND registry;
    SetModelPathRegistry(&registry);
    const std::string text = fuzz_input::Text(data, size);
    DYNAMIC_OBJECT* action = CompileClickAction(text.c_str());
    if (action != nullptr) {
        const std::string trimmed = text.substr(0, text.find_last_not_of(" \t\r\n") + 1);
        const size_t first = trimmed.find_first_not_of(" \t\r\n");
        const int32_t words = WordsAfterTheFirst(trimmed.substr(first == std::string::npos ? trimmed.size() : first));
        const VARIANT_LIST* code = static_cast<EXPRESSION_OBJECT*>(action)->GetCode();
        if (words < 0 || code->count != uint32_t(words + 2)) std::abort();
        if (code->GetItems()[code->count - 1].GetType() != VT_OPERATOR) std::abort();
        action->Release();
    }
    BUTTON button(nullptr);
    VARIANT value;
    value.SetString(text.c_str());
    for (uint32_t atom : {ATOM_BT_BMPALIGN, ATOM_BT_BMPVALIGN, ATOM_BT_ICONGRABX, ATOM_BT_ICONGRABY}) {
        if (!button.SetProperty(atom, value)) std::abort();
    }
    if ((button.grabFlags & ~BUTTON::GRAB_MASK) != 0) std::abort();
    if (button.IconGrabX() > 3 || button.IconGrabY() > 3) std::abort();
    value.Clear();
    SetModelPathRegistry(nullptr);
    return 0;
}
