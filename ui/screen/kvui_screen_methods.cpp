// The script methods of the screen.
#include "ui/screen/kvui_screen.h"

#include "ui/description/kvui_global_namespace.h"
#include "ui/screen/screen_lookups.h"

#include "ui/elements/layer/kvui_layer.h"

#include "basic/array_object.h"
#include "basic/atom_table.h"
#include "basic/config_text_lookup.h"
#include "basic/variant.h"
#include "basic/variant_array.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/iwinmain.h"
#include "platform/messages.h"
#include "platform/window.h"
#include "ui/screen/keyboard/softkeymanager.h"
#include "ui/screen/states/kvui_state_manager.h"
#include "ui/screen/screen_atoms.h"

#include <cstring>

namespace {

constexpr int32_t WRONG_ARGUMENTS = -1;
constexpr int32_t CREATION_FAILED = -5;
constexpr char VISIBLE_LAYERS[] = "visible_layers";

platform::HWND MainWindow() {
    SERVICE_REF<IWINMAIN> winMain;
    return winMain.AcquireExisting() ? winMain->GetMainWindowHandle() : nullptr;
}

// The atom of a text argument, or 0.
uint32_t TextAtom(const VARIANT& value, bool create, bool upper) {
    if (value.GetType() != VT_TEXT || value.GetText() == nullptr) return 0;
    const char* text = value.GetText();
    return GetGlobalAtomTable()->GetId(text, int32_t(std::strlen(text)), create, upper);
}

}  // namespace

// Sorts calls by owner: state-queue members go to the state manager, key and gesture members to
// the input dispatcher, and unlisted ones to the base class. The handlers in this file return 1
// after pushing one object on the frame's stack, 0 with nothing pushed, and a negative code on
// failure.
int32_t KVUI_SCREEN::CallMethod(uint32_t member, CALL_ARGS& frame) {
    switch (member) {
    case ATOM_SCREEN_STATE:
    case ATOM_SCREEN_NEXTSTATE:
    case ATOM_SCREEN_PREVSTATE:
    case ATOM_SCREEN_EMPTYSTATEQUEUE:
    case ATOM_SCREEN_SETMARKER:
    case ATOM_SCREEN_CLEARTOMARKER:
    case ATOM_SCREEN_CLEARTOSTATE:
    case ATOM_SCREEN_ATTACHANIMLAYER:
    case ATOM_SCREEN_SETLASTANIM:
        return states_->CallMethod(member, frame);
    case ATOM_SCREEN_CAN_SWITCH_STATE:
    case ATOM_SCREEN_CANCEL_MOUSE:
    case ATOM_SCREEN_GESTURE:
    case ATOM_SCREEN_KEY:
    case ATOM_SCREEN_KEY_SAVE:
    case ATOM_SCREEN_KEY_RESTORE:
    case ATOM_SCREEN_REGISTERKEYCODE:
    case ATOM_SCREEN_KEY_HANDLER:
        return input_.CallMethod(member, frame);
    case ATOM_SCREEN_CREATE:
        return CallCreate(frame);
    case ATOM_SCREEN_HIDE:
        return CallHide();
    case ATOM_SCREEN_APP_RESTART: {
        SERVICE_REF<IPROGRAM_DIRECTOR> director;
        if (director.AcquireExisting()) director->RequestClose(1, 1);
        return 0;
    }
    case ATOM_SCREEN_EXIT:
        return CallExit();
    case ATOM_SCREEN_DROP_STATE:
        return CallDropState(frame);
    // Accepted without effect: answering 0 here keeps these names from reaching the base class.
    case ATOM_SCREEN_PLAYSOUND:
    case ATOM_SCREEN_POPUP:
    case ATOM_SCREEN_DO_MEMDUMP:
        return 0;
    case ATOM_SCREEN_DISABLEKBKEYS:
        // Without a soft keyboard there are no keys to switch.
        if (SOFTKEYMANAGER* keyboard = GetGlobalKeyboard()) {
            // Only a call with exactly one argument chooses the value; with none, or with two or
            // more, the keys are disabled.
            keyboard->DisableKeys(frame.count == 1 ? frame.GetArg(0).ToBool() : true);
        }
        return 0;
    case ATOM_SCREEN_UPDATE_MAPLAYER_EXCLUSIONS:
        UpdateMapExclusionAreas(nullptr);
        return 0;
    case ATOM_SCREEN_GET_NODES_BY_TAG_NAME:
        return CallGetNodesByTagName(frame);
    default:
        return KVUI_OBJECT::CallMethod(member, frame);
    }
}

int32_t KVUI_SCREEN::CallScreenMethod(uint32_t member, CALL_ARGS& frame) { return CallMethod(member, frame); }

int32_t KVUI_SCREEN::CallCreate(CALL_ARGS& frame) {
    // Argument 0 is the name and argument 1 the type, so both must be present before either is
    // read.
    if (frame.count < 2) return WRONG_ARGUMENTS;
    const VARIANT& typeArg = frame.GetArg(1);
    uint32_t type = 0;
    if (typeArg.GetType() == VT_ATOM) {
        type = typeArg.GetAtom();
    } else if (typeArg.GetType() == VT_TEXT) {
        // The type is looked up in upper case, so "vector" and "VECTOR" give the same atom; the
        // name below keeps its case.
        type = TextAtom(typeArg, true, true);
    } else {
        frame.GetArg(0).SetNil();
        return WRONG_ARGUMENTS;
    }
    const VARIANT& nameArg = frame.GetArg(0);
    // A name that is neither an atom nor a text becomes 0, and creation still goes ahead with it.
    const uint32_t name = nameArg.GetType() == VT_ATOM ? nameArg.GetAtom() : TextAtom(nameArg, true, false);
    KVUI_OBJECT* layer = CreateAndAttachLayer(type, name, currentNamespace_);
    if (layer == nullptr) return CREATION_FAILED;
    frame.stack->AddObject(layer);
    currentNamespace_->AddChild(layer);
    return 1;
}

int32_t KVUI_SCREEN::CallHide() {
    // Set before the window is looked up, so the screen counts as hidden even when there is no
    // main window.
    windowHidden_ = true;
    if (platform::HWND window = MainWindow()) platform::ShowWindow(window, platform::SW_HIDE);
    return 0;
}

int32_t KVUI_SCREEN::CallDropState(CALL_ARGS& frame) {
    // A narrow text is the key; anything else, or nothing, names none.
    const VARIANT* key = frame.count > 0 ? &frame.GetArg(0) : nullptr;
    // A first argument of another type, such as a number, is not refused: it drops the last
    // unnamed save, as a call without arguments does.
    const bool named = key != nullptr && key->GetType() == VT_TEXT && key->GetText() != nullptr;
    DropSavedLayers(named ? key->GetText() : nullptr);
    return 0;
}

DYNAMIC_OBJECT* KVUI_SCREEN::GetSafetyModeClickHandlerObject() {
    if (safetyModeClickHandler_.GetLength() == 0 || global_ == nullptr) return nullptr;
    return FindRootObjectByName(*global_, safetyModeClickHandler_.GetText());
}

int32_t KVUI_SCREEN::CallExit() {
    // Exit is allowed unless the configuration turns it off; a refused call also returns 0, so the
    // script sees no difference.
    if (!ReadConfigBool(u"debug", u"allowexit", true)) return 0;
    // Posted, never handled inside the call: the close runs from the queue.
    if (platform::HWND window = MainWindow()) {
        platform::PostMessage(window, CLOSE_MESSAGE, CLOSE_WITHOUT_RESTART, 0);
    }
    return 0;
}

int32_t KVUI_SCREEN::CallGetNodesByTagName(CALL_ARGS& frame) {
    // Made before the arguments are checked: a missing or unknown tag gives the script an empty
    // array, not an error.
    ARRAY_OBJECT* list = new ARRAY_OBJECT();
    // The lookup creates no atom, since a query for an unused tag has no need to add one; 0 then
    // skips the search.
    const uint32_t tag = frame.count >= 1 ? TextAtom(frame.GetArg(0), false, true) : 0;
    if (tag != 0) {
        bool visibleOnly = false;
        if (frame.count >= 2 && frame.GetArg(1).GetType() == VT_TEXT && frame.GetArg(1).GetText() != nullptr) {
            // Compares the first 14 characters, the array's size of 15 less its terminator:
            // "visible_layers" and any longer text starting with it match, while "visible" selects
            // all layers.
            visibleOnly = std::strncmp(frame.GetArg(1).GetText(), VISIBLE_LAYERS, sizeof(VISIBLE_LAYERS) - 1) == 0;
        }
        // Collecting runs no script code: the lists stay as they are.
        const std::vector<KVUI_LAYER*>& layers = visibleOnly ? layers_.GetShown() : layers_.GetAll();
        for (KVUI_LAYER* layer : layers) layer->CollectByTag(tag, list->GetItems());
    }
    frame.stack->AddObject(list);
    // Gives up the creator's reference, and only after the stack has taken the list; releasing
    // first would destroy it before the script gets it.
    list->Release();
    return 1;
}
