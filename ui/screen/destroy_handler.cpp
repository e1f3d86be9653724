#include "ui/screen/destroy_handler.h"

#include "basic/base_atoms.h"
#include "basic/implementation_registry.h"
#include "basic/listener_table.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "kvcore/interface/director_phase.h"
#include "ui/screen/kvui_screen.h"

namespace {

// One registration: the death hook that runs the handler. The listener
// table owns it and deletes it after the object's death was told.
class DEATH_HANDLER_HOOK : public LISTENER_HOOK {
public:
    explicit DEATH_HANDLER_HOOK(DYNAMIC_OBJECT* handler) : handler_(handler) {}

    void ObjectDied(DYNAMIC_OBJECT* /*object*/) override {
        DYNAMIC_OBJECT_REF handler = handler_;
        handler_.Assign(nullptr);
        if (handler.Get() != nullptr) DYNAMIC_OBJECT::InvokeNoArgs(handler.Get());
    }
    bool Matches(const void* argument) override { return argument == this; }

private:
    DYNAMIC_OBJECT_REF handler_;
};

// The UI set-up's hook: a running screen gets the global "DestroyHandler".
void AddDestroyHandler(void* /*argument*/) {
    KVUI_SCREEN* screen = GetCurrentScreen();
    if (screen != nullptr) screen->GetGlobalNamespace()->AddChild(new DESTROY_HANDLER());
}

HOOK_REGISTRATION g_destroyHandlerHook(PHASE_PREPARE_FOR_UI, &AddDestroyHandler, nullptr, 100);

}  // namespace

DESTROY_HANDLER::DESTROY_HANDLER() : DYNAMIC_OBJECT(KIND) { SetStaticName("DestroyHandler"); }

int32_t DESTROY_HANDLER::CallMethod(uint32_t member, CALL_ARGS& frame) {
    if (member != ATOM_REGISTER) return NO_SUCH_METHOD;
    if (frame.count < 2) return 0;
    const VARIANT& object = frame.GetArg(0);
    const VARIANT& handler = frame.GetArg(1);
    if (object.GetType() != VT_OBJECT || object.GetObject() == nullptr || !handler.IsCallableObject()) return 0;
    GetListenerTable()->Add(object.GetObject(), new DEATH_HANDLER_HOOK(handler.GetObject()), true);
    return 0;
}
