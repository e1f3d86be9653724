/*
 * Carries the shared behaviour of the application object: focus handling, the remap of virtual
 * keys and the models that scripts use. The constructor connects the key listeners, publishes the
 * models in the "screen" group and registers the PreInit and ConfigReady steps; the destructor
 * takes listeners and models back before the members die. A key event is first rewritten in place
 * by the remap listeners, using keyMap_, and then reported to the schedule controller by the watch
 * listeners. SetFocus keeps the window flags, the focused_ model, the display surface and the
 * application events in step.
 */
#include "kvcore/implementation/application/kvapplication.h"

#include <string>

#include "basic/debug_logger.h"
#include "basic/text_types.h"
#include "databind/model_node.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/received_command_lines.h"
#include "kvcore/implementation/restart_mode_handler.h"
#include "kvcore/implementation/shell_events.h"
#include "kvcore/interface/display_surface.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ipersistencymanager.h"
#include "kvcore/interface/ischedule_controller.h"
#include "kvcore/interface/isoftkeymanager.h"
#include "kvcore/interface/isysconfig.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/iwinmain.h"
#include "kvcore/interface/service_ref.h"
#include "config/autoconfig_store.h"
#include "config/config_tree_node.h"
#include "filesys/os_files.h"
#include "platform/messages.h"
#include "platform/virtual_keys.h"

namespace {

const char* const SCREEN_GROUP = "screen";

// Adapter from the integer call model to the member function: any non-zero value means focused.
// SetFocus is virtual, so a derived override is the one that runs.
int32_t SetFocusCall(void* target, int32_t value) {
    static_cast<KVAPPLICATION*>(target)->SetFocus(value != 0);
    return 0;
}

// Leaves the target unused because the surface is looked up at each call; without a current
// surface the call does nothing and still answers 0.
int32_t SetResumeCall(void*, int32_t value) {
    if (IDISPLAY_SURFACE* surface = GetCurrentDisplaySurface()) {
        if (value != 0) surface->Resume();
        else surface->Suspend();
    }
    return 0;
}

// Null when there is no registry, no root or no such child, and also when the child is not a
// MODEL_NODE, so callers have one test to make.
MODEL_NODE* ScreenGroup() {
    ISYSMODEL* registry = GetSysModel();
    if (registry == nullptr || registry->GetRoot() == nullptr) return nullptr;
    return dynamic_cast<MODEL_NODE*>(registry->GetRoot()->FindChild(SCREEN_GROUP, 6));
}

// A whole decimal integer (optional sign, surrounding blanks allowed).
bool ParseDecimal(const std::u16string& text, int64_t* value) {
    size_t i = 0;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    bool negative = false;
    // The sign is consumed for '+' as well, but only '-' sets the flag. Blanks between sign and
    // digits are refused, because the digit loop then finds nothing at its start.
    if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
    const size_t digits = i;
    int64_t number = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        number = number * 10 + (text[i] - u'0');
        // Checked after every digit, so the 64-bit number can never overflow however long the text
        // is: 4294967295 passes, 4294967296 fails.
        if (number > 0xFFFFFFFFll) return false;
        ++i;
    }
    // No digit was read: the text is empty, blank or only a sign.
    if (i == digits) return false;
    while (i < text.size() && (text[i] == u' ' || text[i] == u'\t')) ++i;
    if (i != text.size()) return false;
    *value = negative ? -number : number;
    return true;
}

// Four integers separated by ','; false for anything else.
bool ParseKeyMapLine(const std::u16string& text, int64_t numbers[4]) {
    size_t start = 0;
    for (int i = 0; i < 4; ++i) {
        const size_t comma = text.find(u',', start);
        const bool last = i == 3;
        // The first three parts must end at a comma and the fourth must not, so exactly four parts
        // pass. "0,0,112,13" is accepted; "0,0,112" and "0,0,112,13,5" are refused. Numbers parsed
        // before a failure stay in the array, so callers must ignore it on false.
        if (last != (comma == std::u16string::npos)) return false;
        const std::u16string part = text.substr(start, last ? std::u16string::npos : comma - start);
        if (!ParseDecimal(part, &numbers[i])) return false;
        start = comma + 1;
    }
    return true;
}

// For events without a record: the listeners receive a null pointer.
template <typename EVENT>
void FireApplicationEvent(IEVENT_SERVER* server) {
    EVENT::Fire(EVENT::GetSignal(server), nullptr);
}

}  // namespace

// Both functors keep a raw pointer to this object, which is why the models must leave the registry
// before it is destroyed.
KVAPPLICATION::KVAPPLICATION()
    : setFocus_(std::make_unique<INT_CALL_FUNCTOR>(this, &SetFocusCall)), setResume_(std::make_unique<INT_CALL_FUNCTOR>(this, &SetResumeCall)) {
    // Starting as focused means that a first SetFocus(true) fires no APPLICATION_FOCUSED_EVENT,
    // though it still resumes the surface and fires the restored event.
    focused_.Set(true);
    renderEnabled_.Set(true);
    persistence_ = static_cast<IPERSISTENCYMANAGER*>(AcquireServiceRef(IPERSISTENCYMANAGER::NAME()));
    winMain_ = static_cast<IWINMAIN*>(AcquireServiceRef(IWINMAIN::NAME()));

    IEVENT_SERVER* events = GetGlobalEventServer();
    CALLBACK_HOLDER holder;
    // The remap pair sits at 80 and the watch pair at 100, so the watchers judge the key after the
    // map has replaced it. Giving a watcher the lower number would let it see the raw key.
    OS_KEYBOARD_KEYDOWN_EVENT::Connect(events, &holder, NewCallback(this, &KVAPPLICATION::OnKeyDownRemap),
                                       &connections_, 80);
    OS_KEYBOARD_KEYUP_EVENT::Connect(events, &holder, NewCallback(this, &KVAPPLICATION::OnKeyUpRemap), &connections_,
                                     80);
    OS_KEYBOARD_KEYDOWN_EVENT::Connect(events, &holder, NewCallback(this, &KVAPPLICATION::OnKeyDownWatch),
                                       &connections_, 100);
    OS_KEYBOARD_KEYUP_EVENT::Connect(events, &holder, NewCallback(this, &KVAPPLICATION::OnKeyUpWatch), &connections_,
                                     100);
    PublishModels();

    if (PROGRAM_DIRECTOR* director = GetProgramDirector()) {
        const PHASE_CALLBACK_SPEC preInit{PHASE_PRE_INIT, nullptr, PHASE_AUTO_RELEASE, 100};
        CALLBACK_HOLDER phaseHolder;
        director->RegisterPhaseCallback(&phaseHolder, NewCallback(this, &KVAPPLICATION::OnPreInit), &preInit);
        // The key map can only be read once the configuration is there, hence a later phase
        // instead of a call from here. Until then keyMap_ is empty and keys pass unchanged.
        const PHASE_CALLBACK_SPEC configReady{PHASE_CONFIG_READY, nullptr, PHASE_AUTO_RELEASE, 100};
        director->RegisterPhaseCallback(&phaseHolder, NewCallback(this, &KVAPPLICATION::LoadKeyMap), &configReady);
    }
}

KVAPPLICATION::~KVAPPLICATION() {
    // Listeners go first, so no key event can enter the object while the rest is being taken down.
    connections_.Clear(0);
    UnpublishModels();
    if (winMain_) ReleaseServiceRef(IWINMAIN::NAME(), winMain_);
    if (persistence_) ReleaseServiceRef(IPERSISTENCYMANAGER::NAME(), persistence_);
}

// Hands out the addresses of member models, so this object keeps owning them. With no "screen"
// group nothing is published and the application runs on without the models.
void KVAPPLICATION::PublishModels() {
    MODEL_NODE* screen = ScreenGroup();
    if (!screen) return;
    screen->SetChild(&setFocus_, "set_focus");
    screen->SetChild(&focused_, "focused");
    screen->SetChild(&renderEnabled_, "render_enabled");
    screen->SetChild(&setResume_, "set_resume");
}

// The registry may outlive the object: it must not keep the models.
void KVAPPLICATION::UnpublishModels() {
    MODEL_NODE* screen = ScreenGroup();
    if (!screen) return;
    screen->RemoveChildModel(&setFocus_);
    screen->RemoveChildModel(&focused_);
    screen->RemoveChildModel(&renderEnabled_);
    screen->RemoveChildModel(&setResume_);
}

void KVAPPLICATION::SetConfigText(const WSTRING& text) { configText_ = text; }

void KVAPPLICATION::OnPreInit() {
    // Comes before the configuration is acquired, so the command lines and the restart writer are
    // in place even when the early return is taken. Cleanup frees the command lines.
    CreateReceivedCommandLines();
    SetRestartModeFileWriter(&WriteRestartModeFile);
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return;
    AUTOCONFIG_GUARD guard = config->LockAutoConfig();
    if (guard.GetStore()) {
        guard.GetStore()->SetValue(WSTRING::ConstructLiteral(u"folders"), WSTRING::ConstructLiteral(u"exe"),
                                   OS::GetSpecialFolder(0));
    }
}

WSTRING KVAPPLICATION::GetName() { return WSTRING::ConstructLiteral(u"Mergebox"); }
WSTRING KVAPPLICATION::GetWindowClassName() { return WSTRING::ConstructLiteral(u"mergebox.class"); }
bool KVAPPLICATION::CanRender() { return true; }
// Empty defaults that a derived class may override; SetFocus calls OnFocusLost, OnFocusGained and
// RequestRedraw at fixed points of a focus change.
void KVAPPLICATION::OnFocusLost() {}
void KVAPPLICATION::OnFocusGained() {}
void KVAPPLICATION::RequestRedraw() {}
void KVAPPLICATION::Cleanup() { FreeReceivedCommandLines(); }
bool KVAPPLICATION::SpareQueryFirst() { return true; }
void KVAPPLICATION::SpareNoticeFirst() {}
void KVAPPLICATION::SpareNoticeSecond() {}
void KVAPPLICATION::SpareNoticeThird() {}
bool KVAPPLICATION::SpareQuerySecond() { return true; }
void KVAPPLICATION::SpareNoticeFourth() {}
void KVAPPLICATION::OnSystemSuspend() {}
void KVAPPLICATION::OnSystemResume() {}
void KVAPPLICATION::OnSettingChange(uint32_t, uintptr_t, intptr_t) {}
bool KVAPPLICATION::SpareQueryFourth() { return true; }
bool KVAPPLICATION::SpareQueryFifth() { return true; }
bool KVAPPLICATION::SpareQuerySixth() { return true; }
bool KVAPPLICATION::SpareQuerySeventh() { return true; }
platform::CRITICAL_SECTION* KVAPPLICATION::GetLock() { return &lock_; }

void KVAPPLICATION::RenderFrame(DISPLAY_FRAME_IMAGE** image) {
    *image = nullptr;
    // The result is null from the start and stays so when the renderer or surface is missing or
    // CanRender refuses. The renderer's lock covers only the drawing; the frame image is fetched
    // after it is released.
    ISCENE_RENDERER* renderer = GetSceneRenderer();
    IDISPLAY_SURFACE* surface = GetCurrentDisplaySurface();
    if (renderer == nullptr || surface == nullptr || !CanRender()) return;
    renderer->Lock();
    renderer->Render(surface->GetRenderArea());
    renderer->Unlock();
    *image = surface->GetFrameImage();
}

bool KVAPPLICATION::IsStateSet() {
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    // The third word chooses which of the other two decides. Words (1, 0, 0) give true through the
    // first; (1, 0, 5) give false through the second.
    return stateWords_[2] != 0 ? stateWords_[1] != 0 : stateWords_[0] != 0;
}

void KVAPPLICATION::SetStateWords(int32_t first, int32_t second, int32_t third) {
    // All three words change under one lock, so IsStateSet cannot combine a new selector with old
    // values.
    platform::CRITICAL_SECTION_GUARD guard(lock_);
    stateWords_[0] = first;
    stateWords_[1] = second;
    stateWords_[2] = third;
}

void KVAPPLICATION::SetFocus(bool focused) {
    LOG(appl, 3, "KVAPPLICATION::SetFocus(%d)", focused ? 1 : 0);
    IEVENT_SERVER* events = GetGlobalEventServer();
    if (focused) {
        SetApplicationFocusFlags(true);
        // Only a real change sets the model and fires the focus event. The steps after it run on
        // every call, so a repeated SetFocus(true) resumes the surface and fires the restored
        // event again.
        if (!focused_.Get()) {
            focused_.Set(true);
            FireApplicationEvent<APPLICATION_FOCUSED_EVENT>(events);
        }
        OnFocusGained();
        RequestRedraw();
        SetApplicationMinimized(false);
        // The surface is resumed before the restored event, so its listeners find it running. The
        // other branch mirrors this: the minimized event is fired first and the surface suspended
        // last.
        if (IDISPLAY_SURFACE* surface = GetCurrentDisplaySurface()) surface->Resume();
        FireApplicationEvent<APPLICATION_RESTORED_EVENT>(events);
    } else {
        SetApplicationFocusFlags(false);
        if (focused_.Get()) {
            focused_.Set(false);
            FireApplicationEvent<APPLICATION_LOST_FOCUS_EVENT>(events);
        }
        OnFocusLost();
        SetApplicationMinimized(true);
        FireApplicationEvent<APPLICATION_MINIMIZED_EVENT>(events);
        if (IDISPLAY_SURFACE* surface = GetCurrentDisplaySurface()) surface->Suspend();
    }
}

void KVAPPLICATION::LoadKeyMap() {
    // Cleared before anything can fail, so a missing configuration or section leaves every key
    // unmapped instead of keeping old entries.
    keyMap_.clear();
    SERVICE_REF<ISYSCONFIG> config;
    if (!config.Acquire()) return;
    CONFIG_TREE_GUARD guard = config->LockTree();
    if (guard.GetRoot() == nullptr) return;
    SETTINGS_STORE* section = guard.GetRoot()->GetSubSection(WSTRING::ConstructLiteral(u"keymap"), false);
    if (section == nullptr) return;
    WSTRING_SET names;
    section->ListValueNames(names);
    for (const WSTRING& name : names) {
        WSTRING value;
        if (!section->GetString(name, value)) continue;
        int64_t numbers[4];
        if (!ParseKeyMapLine(ToStd(value), numbers)) continue;
        // Only the third and fourth numbers are used: "0,0,112,13" turns key 112 into 13. If two
        // lines name the same key, the one visited later wins; unreadable lines are skipped
        // without ending the load.
        keyMap_[static_cast<uint32_t>(numbers[2])] = static_cast<uint32_t>(numbers[3]);
    }
}

uint32_t KVAPPLICATION::MapVirtualKey(uint32_t virtualKey) const {
    // One lookup, not a chain: with 1 to 2 and 2 to 3 in the map, key 1 becomes 2.
    auto found = keyMap_.find(virtualKey);
    return found == keyMap_.end() ? virtualKey : found->second;
}

void KVAPPLICATION::OnKeyDownRemap(KEYDOWN_EVENT_RECORD* const* record) {
    KEYDOWN_EVENT_RECORD* key = *record;
    key->virtualKey = MapVirtualKey(key->virtualKey);
    // Derived again from the mapped key, so both fields of the record describe the same key for
    // later listeners.
    key->keyCode = TranslateVirtualKey(key->virtualKey);
}

void KVAPPLICATION::OnKeyUpRemap(KEYUP_EVENT_RECORD* const* record) {
    KEYUP_EVENT_RECORD* key = *record;
    key->virtualKey = MapVirtualKey(key->virtualKey);
    key->keyCode = TranslateVirtualKey(key->virtualKey);
}

void KVAPPLICATION::OnKeyDownWatch(KEYDOWN_EVENT_RECORD* const* record) {
    KEYDOWN_EVENT_RECORD* key = *record;
    if (key->handled) return;
    // A key still alive is reported to the schedule controller and left unhandled for others. A
    // key of 0 goes on below, where a held Shift or Alt selects the soft-key mode and the event is
    // marked handled.
    if (key->virtualKey != 0) {
        SERVICE_REF<ISCHEDULE_CONTROLLER> controller;
        if (controller.Acquire()) controller->KeyDown();
        return;
    }
    SERVICE_REF<ISOFTKEYMANAGER> softKeys;
    softKeys.Acquire();
    // The high bit of the key state means the key is down now. Alt is tested second, so with both
    // held "alt" is the last mode set.
    if (softKeys && (platform::GetKeyState(platform::VK_SHIFT) & 0x8000)) softKeys->SetModifierMode("shift");
    if (softKeys && (platform::GetKeyState(platform::VK_MENU) & 0x8000)) softKeys->SetModifierMode("alt");
    key->handled = 1;
}

void KVAPPLICATION::OnKeyUpWatch(KEYUP_EVENT_RECORD* const* record) {
    KEYUP_EVENT_RECORD* key = *record;
    // Unlike the key-down side, a key of 0 is ignored here without being marked handled.
    if (key->handled || key->virtualKey == 0) return;
    SERVICE_REF<ISCHEDULE_CONTROLLER> controller;
    if (controller.Acquire()) controller->KeyUp();
}
