#include "ui/description/scope_frame.h"

#include "basic/implementation_registry.h"
#include "basic/variant.h"
#include "kvcore/interface/director_phase.h"
#include "ui/description/kvui_namespace.h"
#include "ui/description/ui_atoms.h"

#include <algorithm>
#include <vector>

namespace {

// The live frames in creation order. Frames are made and destroyed on the
// main thread only.
std::vector<SCOPE_FRAME*>* g_frames = nullptr;

std::vector<SCOPE_FRAME*>& FrameStack() {
    if (g_frames == nullptr) g_frames = new std::vector<SCOPE_FRAME*>();
    return *g_frames;
}

void FreeFrameStackAtExit() { (void)FreeScopeFrameStack(); }

HOOK_REGISTRATION g_freeFrameStack(PHASE_FIRST, nullptr, &FreeFrameStackAtExit);

DYNAMIC_OBJECT* CurrentStateOf(NAMESPACE_OWNER* owner) {
    return owner != nullptr ? owner->GetCurrentState() : nullptr;
}

}  // namespace

SCOPE_FRAME::SCOPE_FRAME() { FrameStack().push_back(this); }

SCOPE_FRAME::~SCOPE_FRAME() {
    if (g_frames == nullptr) return;
    std::vector<SCOPE_FRAME*>& frames = *g_frames;
    const auto it = std::find(frames.rbegin(), frames.rend(), this);
    if (it != frames.rend()) frames.erase(std::next(it).base());
}

DYNAMIC_OBJECT* SCOPE_FRAME::ResolveName(uint32_t /*atom*/) { return nullptr; }

bool SCOPE_FRAME::GetValue(uint32_t /*atom*/, VARIANT& /*out*/) { return false; }

int32_t SCOPE_FRAME::GetFrameCount() { return g_frames != nullptr ? int32_t(g_frames->size()) : 0; }

bool FreeScopeFrameStack() {
    if (g_frames == nullptr) return false;
    delete g_frames;
    g_frames = nullptr;
    return true;
}

DYNAMIC_OBJECT* ResolveInScopeFrames(NAMESPACE_OWNER* owner, uint32_t atom) {
    if (atom == ATOM_UI_CURRENT_STATE) return CurrentStateOf(owner);
    const std::vector<SCOPE_FRAME*>& frames = FrameStack();
    for (auto it = frames.rbegin(); it != frames.rend(); ++it) {
        DYNAMIC_OBJECT* object = (*it)->ResolveName(atom);
        if (object != nullptr) return object;
    }
    return nullptr;
}

bool ResolveValueInScopeFrames(NAMESPACE_OWNER* owner, uint32_t atom, VARIANT& cell) {
    if (atom == ATOM_UI_CURRENT_STATE) {
        cell.SetObject(CurrentStateOf(owner));
        return true;
    }
    // A frame may push or pop frames while it answers: walk by index.
    std::vector<SCOPE_FRAME*>& frames = FrameStack();
    for (size_t i = frames.size(); i-- > 0;) {
        if (i >= frames.size()) continue;
        SCOPE_FRAME* frame = frames[i];
        // The frame answers into the cell itself: a frame may answer while
        // leaving the value as it is.
        if (frame->GetValue(atom, cell)) return true;
        DYNAMIC_OBJECT* object = frame->ResolveName(atom);
        if (object != nullptr) {
            cell.SetObject(object);
            return true;
        }
    }
    return false;
}
