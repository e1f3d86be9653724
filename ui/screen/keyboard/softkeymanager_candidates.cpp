// SOFTKEYMANAGER: the input-method buffer against the target input, and
// the candidate layer.
#include <string>

#include "basic/text_types.h"
#include "kvcore/interface/idime.h"
#include "ui/description/kvui_namespace.h"
#include "ui/elements/input_text/input_text.h"
#include "ui/elements/layer/kvui_layer.h"
#include "ui/screen/keyboard/softkeymanager.h"
#include "ui/screen/kvui_screen.h"

namespace {

// A whole decimal number, 0 for any other text.
int32_t DecimalOrZero(const CSTRING& text) {
    // The limit of nine digits keeps the result within an int32_t: the largest accepted value is
    // 999999999, so the loop cannot overflow. A sign counts as other text, so "-1" gives 0, just
    // as "0" does.
    const std::string digits = ToStd(text);
    if (digits.empty() || digits.size() > 9) return 0;
    int32_t value = 0;
    for (char digit : digits) {
        if (digit < '0' || digit > '9') return 0;
        value = value * 10 + (digit - '0');
    }
    return value;
}

}  // namespace

KVUI_LAYER* SOFTKEYMANAGER::GetCandidateLayer() const { return static_cast<KVUI_LAYER*>(candidateLayer_.Get()); }

void SOFTKEYMANAGER::HideCandidateLayer() {
    if (KVUI_LAYER* layer = GetCandidateLayer()) layer->OnActiveChanged(false);
}

void SOFTKEYMANAGER::OnLineChangedHook(void* context, const void*, IMODEL*, CHANGE_HOOK*) {
    static_cast<SOFTKEYMANAGER*>(context)->OnCurrentInputLineChanged();
}

void SOFTKEYMANAGER::OnCurrentInputLineChanged() {
    // Without an input method nothing can be half composed, so the line then always counts as
    // composed.
    composed_.Set(GetInputMethod() == nullptr || imeBuffer_.IsCompositionEmpty());
    if (INPUTTEXT* input = GetInput()) {
        WSTRING line;
        WSTRING composition;
        imeBuffer_.GetLineAndComposition(line, composition);
        const WSTRING published = currentInputLine_.Get();
        // SetText may move the focus to another input. The reference holds this one meanwhile, and
        // the check below skips the buffer update if it is no longer the target.
        DYNAMIC_OBJECT_REF keep(input);
        input->SetText(published);
        if (GetInput() == input && !ValueEquals(input->GetValue(), published)) {
            // The input refused or cut the text: the buffer follows it.
            const std::u16string taken = ToStd(input->GetValue());
            const std::u16string committed = ToStd(line);
            // Example: with the line "ab" and the composition "cd", an input that kept "abc" still
            // contains "ab", so the composition becomes "c". If it kept only "a", the line becomes
            // "a" and the composition stays as it was.
            if (taken.find(committed) != std::u16string::npos) {
                imeBuffer_.SetLineAndComposition(line, FromStd(taken.substr(std::min(committed.size(), taken.size()))));
            } else {
                imeBuffer_.SetLineAndComposition(input->GetValue(), composition);
            }
        }
    }
    RefreshCandidateLayer();
}

void SOFTKEYMANAGER::RefreshCandidateLayer() {
    if (current_ != nullptr) RefreshLayerKeys(current_->layer);
    KVUI_LAYER* layer = GetCandidateLayer();
    if (layer == nullptr || GetInputMethod() == nullptr) return;
    // Static candidates keep the layer up even while there are none to choose; otherwise it
    // follows the buffer.
    if (imeBuffer_.IsStaticCandidates()) layer->Show();
    else layer->OnActiveChanged(imeBuffer_.HasCandidates());
}

void SOFTKEYMANAGER::SetCandidateLayer(const CSTRING& name) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    KVUI_NAMESPACE* global = screen != nullptr ? screen->GetGlobalNamespace() : nullptr;
    DYNAMIC_OBJECT* object =
        global != nullptr && !name.IsEmpty() ? global->ResolvePath(name.GetText(), name.GetLength(), false) : nullptr;
    KVUI_LAYER* layer =
        object != nullptr && object->GetKind() == KVUI_LAYER::KIND ? static_cast<KVUI_LAYER*>(object) : nullptr;
    KVUI_LAYER* previous = GetCandidateLayer();
    // The old layer is hidden only when it is really replaced. A name that resolves to no layer
    // leaves the manager without a candidate layer.
    if (previous != nullptr && previous != layer) previous->OnActiveChanged(false);
    candidateLayer_.Set(layer);
    RefreshCandidateLayer();
}

void SOFTKEYMANAGER::InsertCandidate(const CSTRING& index, bool commitAll) {
    // The selection comes first, so the input method gets its key call with the buffer already
    // changed. Text that is no number selects index 0.
    imeBuffer_.SelectCandidate(DecimalOrZero(index), commitAll);
    if (IDIME* method = GetInputMethod()) method->OnKey(9, 0);
    if (!imeBuffer_.IsStaticCandidates()) HideCandidateLayer();
}

void SOFTKEYMANAGER::ClearCandidateAndBuffer() {
    imeBuffer_.Reset();
    if (IDIME* method = GetInputMethod()) {
        // With no input method the buffer is emptied but not published.
        imeBuffer_.Publish();
        method->OnKey(9, 0);
    }
    if (!imeBuffer_.IsStaticCandidates()) HideCandidateLayer();
}
