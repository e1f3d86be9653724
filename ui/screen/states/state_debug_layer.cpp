/*
 * Runs an installable function for a UI state, either at once or later from a phase of the program
 * director. The short entry point checks the cached setting and passes the state on; the longer
 * one picks the moment by the director's phase. A delayed run goes through a callback object that
 * holds the state, and the installed function is fetched only when the run happens, so one
 * installed in the meantime is the one called.
 */
#include "ui/screen/states/state_debug_layer.h"

#include "basic/dynamic_object.h"
#include "basic/kvstring.h"
#include "config/sysconfig.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/callback_object.h"
#include "kvcore/interface/iprogram_director.h"
#include "ui/screen/states/kvui_state.h"

#include <utility>

namespace {

// Built on first use, so it can be installed before this file's own statics exist.
STATE_DEBUG_LAYER_SETUP& InstalledSetUp() {
    static STATE_DEBUG_LAYER_SETUP setUp;
    return setUp;
}

// -1: not read yet.
int g_setting = -1;

void RunSetUp(KVUI_STATE& state) {
    if (const STATE_DEBUG_LAYER_SETUP& setUp = InstalledSetUp()) setUp(state);
}

// The UIReady callback's context: holds the state until it ran or was
// dropped.
struct PENDING_SETUP {
    DYNAMIC_OBJECT_REF state;
};

void RunPending(PENDING_SETUP* pending) {
    if (pending->state.Get() != nullptr) RunSetUp(*static_cast<KVUI_STATE*>(pending->state.Get()));
    // The state is let go here and not only when the callback object is deleted.
    pending->state.Assign(nullptr);
}

// Owns its context: the director deletes the callback when it ran or when
// it is dropped unrun.
class PENDING_SETUP_CALLBACK : public PHASE_CALLBACK {
public:
    explicit PENDING_SETUP_CALLBACK(KVUI_STATE& state) { pending_.state.Assign(&state); }
    void Invoke() override { RunPending(&pending_); }
    bool IsBoundTo(const void* object) const override { return object == pending_.state.Get(); }

private:
    PENDING_SETUP pending_;
};

}  // namespace

STATE_DEBUG_LAYER_SETUP SetStateDebugLayerSetUp(STATE_DEBUG_LAYER_SETUP setUp) {
    std::swap(InstalledSetUp(), setUp);
    return setUp;
}

bool IsStateDebugLayerOn() {
    if (g_setting < 0) {
        SYSCONFIG* config = GetSysConfig();
        // A missing configuration server is remembered as 0 as well, so it is not asked again
        // until the setting is forgotten.
        g_setting = config != nullptr && config->GetBoolW(u"debug", u"show_dbglayer", false) ? 1 : 0;
    }
    return g_setting == 1;
}

void ForgetStateDebugLayerSetting() { g_setting = -1; }

void ArrangeStateDebugLayer(KVUI_STATE& state, IPROGRAM_DIRECTOR* director, bool settingOn) {
    if (!settingOn) return;
    if (director == nullptr || director->GetCurrentPhase() < PHASE_LANGUAGE_READY) {
        RunSetUp(state);
        return;
    }
    CALLBACK_HOLDER unused;
    const PHASE_CALLBACK_SPEC uiReady{PHASE_UI_READY, nullptr, PHASE_AUTO_RELEASE, 100};
    director->RegisterPhaseCallback(&unused, new PENDING_SETUP_CALLBACK(state), &uiReady);
}

void ArrangeStateDebugLayer(KVUI_STATE& state) {
    if (!IsStateDebugLayerOn()) return;
    ArrangeStateDebugLayer(state, GetProgramDirector(), true);
}
