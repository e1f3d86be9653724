/*
 * Gives scripts read access to the current screen's message-box queue and one method that adds a
 * box, and ties the queue to the program's phases. The manager is looked up anew on each access,
 * so the object holds no pointer that a change of screen could leave stale. The hooks follow the
 * phases: the object enters the namespace, then the default layer is resolved, and the close
 * signal empties the queue.
 */
#include "ui/screen/msgbox/msgboxes_object.h"

#include "basic/atom_table.h"
#include "basic/base_atoms.h"
#include "basic/implementation_registry.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/interface/director_phase.h"
#include "ui/description/kvui_namespace.h"
#include "ui/screen/kvui_screen.h"
#include "ui/screen/msgbox/kvui_msgbox_manager.h"

#include <cstring>

namespace {

uint32_t Atom(const char* name) {
    return GetGlobalAtomTable()->GetId(name, int32_t(std::strlen(name)), true, false);
}

KVUI_MSGBOX_MANAGER* Manager() {
    KVUI_SCREEN* screen = GetCurrentScreen();
    return screen != nullptr ? &screen->GetMsgboxManager() : nullptr;
}

void OnCloseSignal(void* /*argument*/) {
    if (KVUI_SCREEN* screen = GetCurrentScreen()) ReleaseMsgBoxes(*screen);
}

void OnPrepareForUI(void* /*argument*/) {
    if (KVUI_SCREEN* screen = GetCurrentScreen()) AddMsgBoxesObject(*screen);
    // Registered even without a screen, since OnCloseSignal looks the screen up itself when it
    // runs.
    RegisterPhaseCall(PHASE_CLOSE_SIGNAL, static_cast<void*>(nullptr), &OnCloseSignal);
}

void OnUIReady(void* /*argument*/) {
    if (KVUI_SCREEN* screen = GetCurrentScreen()) ResolveMsgBoxLayer(*screen);
}

HOOK_REGISTRATION g_prepareHook(PHASE_PREPARE_FOR_UI, &OnPrepareForUI, nullptr, 100);
HOOK_REGISTRATION g_readyHook(PHASE_UI_READY, &OnUIReady, nullptr, 100);

}  // namespace

MSGBOXES_OBJECT::MSGBOXES_OBJECT() : DYNAMIC_OBJECT(KIND) { SetStaticName("MsgBoxes"); }

bool MSGBOXES_OBJECT::GetProperty(uint32_t member, VARIANT& out) {
    static const uint32_t onScreen = Atom("on_screen");
    KVUI_MSGBOX_MANAGER* manager = Manager();
    if (manager == nullptr) return false;
    // Numeric indexes arrive as atoms from a reserved id range, so the range tells them from names
    // and they are turned back into numbers here.
    if (member >= ATOM_TABLE::FIRST_NUMBER_ID && member <= ATOM_TABLE::LAST_NUMBER_ID) {
        MESSAGEBOX* box = manager->GetQueued(ATOM_TABLE::AtomToNumber(member));
        if (box == nullptr) return false;
        out.SetObject(box);
        return true;
    }
    if (member == ATOM_META_LEN || member == ATOM_SIZE) {
        out.SetInt(manager->GetQueueLength());
        return true;
    }
    if (member == onScreen) {
        // Without a current box the property still exists: out is left as the caller passed it and
        // the answer is true.
        if (MESSAGEBOX* box = manager->GetCurrent()) out.SetObject(box);
        return true;
    }
    return false;
}

int32_t MSGBOXES_OBJECT::CallMethod(uint32_t member, CALL_ARGS& frame) {
    static const uint32_t create = Atom("create");
    if (member != create) return NO_SUCH_METHOD;
    KVUI_MSGBOX_MANAGER* manager = Manager();
    // The count is tested before GetArg(0), so a call without an argument gives -1, as does a
    // missing manager.
    const int32_t id = manager != nullptr && frame.count > 0 ? manager->CreateFrom(frame.GetArg(0)) : -1;
    frame.stack->PushInt(id);
    return 1;
}

void AddMsgBoxesObject(KVUI_SCREEN& screen) {
    screen.GetGlobalNamespace()->AddChild(new MSGBOXES_OBJECT());
}

void ResolveMsgBoxLayer(KVUI_SCREEN& screen) {
    const std::string name = KVUI_MSGBOX_MANAGER::GetDefaultLayerName();
    DYNAMIC_OBJECT* layer = screen.GetGlobalNamespace()->ResolvePath(name.c_str(), int32_t(name.size()), false);
    screen.GetMsgboxManager().OnLayerReady(layer);
}

void ReleaseMsgBoxes(KVUI_SCREEN& screen) { screen.GetMsgboxManager().Clear(); }
