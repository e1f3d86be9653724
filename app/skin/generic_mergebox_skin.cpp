/*
 * Wires the skin into the program. A registered factory makes it, an early hook triggers that, and
 * the constructor connects the events, publishes a section of models and registers two phase
 * callbacks. After that, control comes from outside: events and phases call member functions,
 * while calls and reads through the section pass through static functions that cast a stored
 * pointer back to the skin. Since these pointers are raw, the destructor takes the section back
 * before the members go.
 */
#include "app/skin/generic_mergebox_skin.h"

#include <new>

#include "app/engine/mergebox_events.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/ptr_array.h"
#include "kvcore/implementation/command_line.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/received_command_lines.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/interface/ievent_server.h"

namespace {

class SKIN_FACTORY : public IMPL_FACTORY {
public:
    // Gives null instead of throwing when memory runs out.
    SERVICE_OBJECT* Create() override { return new (std::nothrow) GENERIC_MERGEBOX_SKIN(); }
};

SKIN_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &IMERGEBOX_SKIN::NAME(), "GENERIC_MERGEBOX_SKIN", 2);

// Looks the skin up once, so that it exists from start-up on.
void CreateSkinEarly(void* argument) {
    // The hook may be handed the repository as its argument; otherwise the global one is used.
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository) {
        // The lookup is made only for the construction it causes, so the reference it takes is
        // given back at once.
        repository->ReleaseService(IMERGEBOX_SKIN::NAME(), repository->GetService(IMERGEBOX_SKIN::NAME()));
    }
}

HOOK_REGISTRATION g_hook(PHASE_FILE_SYS_INIT, &CreateSkinEarly, nullptr, 100);

// Makes a plain function from a member function, one for each OPERATION. The untyped pointer must
// have been a GENERIC_MERGEBOX_SKIN pointer, not one to a base class, or the cast back would be
// wrong.
template <void (GENERIC_MERGEBOX_SKIN::*OPERATION)()>
void CallSkin(void* skin) {
    (static_cast<GENERIC_MERGEBOX_SKIN*>(skin)->*OPERATION)();
}

std::unique_ptr<CALL_FUNCTOR> Command(GENERIC_MERGEBOX_SKIN* skin, VOID_CALL_FUNCTION function) {
    return std::make_unique<VOID_CALL_FUNCTOR>(skin, function);
}

// Compares exactly, case included. For "-updater" (8 characters) and the tail "updater" (7), the
// comparison starts at index 1. A text shorter than the tail fails before any index could become
// negative.
bool EndsWith(const WSTRING& text, const char16_t* tail) {
    const WSTRING end = WSTRING::ConstructLiteral(tail);
    const int32_t length = text.GetLength();
    const int32_t tailLength = end.GetLength();
    if (length < tailLength) return false;
    for (int32_t i = 0; i < tailLength; ++i) {
        if (text.GetText()[length - tailLength + i] != end.GetText()[i]) return false;
    }
    return true;
}

}  // namespace

GENERIC_MERGEBOX_SKIN::GENERIC_MERGEBOX_SKIN()
    : shutdownNavi_(Command(this, &CallSkin<&GENERIC_MERGEBOX_SKIN::ShutdownNavi>)),
      focusMe_(Command(this, &CallSkin<&GENERIC_MERGEBOX_SKIN::FocusMe>)),
      onExit_(Command(this, &CallSkin<&GENERIC_MERGEBOX_SKIN::OnExit>)),
      naviStopped_(Command(this, &CallSkin<&GENERIC_MERGEBOX_SKIN::OnNaviStopped>)),
      mediaRemoved_(Command(this, &CallSkin<&GENERIC_MERGEBOX_SKIN::OnMediaRemoved>)),
      updatePathReady_(this, &GENERIC_MERGEBOX_SKIN::ReadUpdatePathReady, nullptr) {
    LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN::GENERIC_MERGEBOX_SKIN()...");
    ConnectEvents();
    PublishSection();
    // Added after the section is published; the hook hands the value on to OnInitStatusChanged.
    initStatus_.AddChangeHook(std::make_unique<FUNCTION_HOOK>(&GENERIC_MERGEBOX_SKIN::InitStatusHook, this));
    tessaportUrl_.SetReadOnly(true);
    startedByUpdater_ = CameFromUpdater();
    LOG(mergebox, 3, "From updater: %d", startedByUpdater_ ? 1 : 0);
    CALLBACK_HOLDER holder;
    REMOVABLE_DEVICE_EVENT::Connect(GetGlobalEventServer(), &holder,
                                    NewCallback(this, &GENERIC_MERGEBOX_SKIN::OnRemovableDevice), &Connections(), 100);
    RegisterPhaseCallbacks();
}

// The timer goes first because its callbacks use the skin. The event connections and the engine
// reference are let go afterwards, by the base class destructor.
GENERIC_MERGEBOX_SKIN::~GENERIC_MERGEBOX_SKIN() {
    LOG(mergebox, 3, "GENERIC_MERGEBOX_SKIN::~GENERIC_MERGEBOX_SKIN()...");
    mediaTimer_.Reset(0);
    WithdrawSection();
}

void GENERIC_MERGEBOX_SKIN::ConnectEvents() {
    IEVENT_SERVER* events = GetGlobalEventServer();
    CALLBACK_HOLDER holder;
    MERGEBOX_INIT_DONE_EVENT::Connect(events, &holder, NewCallback(this, &GENERIC_MERGEBOX_SKIN::OnInitDone),
                                      &Connections(), 100);
    MERGEBOX_STORESTATUS_DONE_EVENT::Connect(events, &holder,
                                             NewCallback(this, &GENERIC_MERGEBOX_SKIN::OnStoreStatusDone),
                                             &Connections(), 100);
    MERGEBOX_UPDATE_DONE_EVENT::Connect(events, &holder, NewCallback(this, &GENERIC_MERGEBOX_SKIN::OnUpdateDone),
                                        &Connections(), 100);
    MERGEBOX_PROGRESS_EVENT::Connect(events, &holder, NewCallback(this, &GENERIC_MERGEBOX_SKIN::OnProgress),
                                     &Connections(), 100);
}

void GENERIC_MERGEBOX_SKIN::PublishSection() {
    // A missing group is only logged: the section still gets its children and stays usable through
    // GetSection, and published_ tells WithdrawSection that there is nothing to take back.
    published_ = PublishGroupChild(GROUP_NAME, SECTION_NAME, &section_);
    if (!published_) LOG(mergebox, 1, "GENERIC_MERGEBOX_SKIN: no group \"%s\" for the section", GROUP_NAME);
    section_.SetChild(&currentMode_, "current_mode");
    section_.SetChild(&shutdownNavi_, "shutdown_navi");
    section_.SetChild(&updatePathReady_, "update_path_ready");
    section_.SetChild(&focusMe_, "focus_me");
    section_.SetChild(&naviStopState_, "navi_stop_state");
    section_.SetChild(&onExit_, "on_exit");
    section_.SetChild(&initStatus_, "init_status");
    section_.SetChild(&progress_, "progress");
    section_.SetChild(&naviStopped_, "navi_stopped");
    section_.SetChild(&mediaRemoved_, "media_removed");
    section_.SetChild(&tessaportUrl_, "tessaport_url");
}

// The registry may outlive the skin: it must not keep the section.
void GENERIC_MERGEBOX_SKIN::WithdrawSection() {
    if (published_) WithdrawGroupChild(GROUP_NAME, SECTION_NAME, &section_);
    published_ = false;
    // The children are members declared after section_, so they are destroyed before it. Clearing
    // here keeps the section from holding pointers to destroyed models.
    section_.Clear();
}

void GENERIC_MERGEBOX_SKIN::RegisterPhaseCallbacks() {
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    // Without a director neither phase callback is registered, so the settings are not read and
    // the medium is not looked for by this path.
    if (!director) return;
    // Released once they ran: the skin lives until the closing phases.
    const PHASE_CALLBACK_SPEC configReady{PHASE_CONFIG_READY, nullptr, PHASE_AUTO_RELEASE, 100};
    CALLBACK_HOLDER once;
    director->RegisterPhaseCallback(&once, NewCallback(this, &GENERIC_MERGEBOX_SKIN::Init_ConfigReady), &configReady);
    const PHASE_CALLBACK_SPEC running{PHASE_RUNNING, nullptr, PHASE_AUTO_RELEASE, 100};
    director->RegisterPhaseCallback(&once, NewCallback(this, &GENERIC_MERGEBOX_SKIN::Init_Running), &running);
}

bool GENERIC_MERGEBOX_SKIN::CameFromUpdater() {
    PTRARRAY* lines = GetReceivedCommandLines();
    // No list of command lines counts as not started by the updater; null entries in the list are
    // skipped.
    if (!lines) return false;
    for (int32_t i = 0; i < lines->GetCount(); ++i) {
        const COMMAND_LINE* line = static_cast<const COMMAND_LINE*>(lines->GetAt(i));
        if (line && EndsWith(line->GetText(), u"updater")) return true;
    }
    return false;
}

// Limits a share to 0..90: -5 and 0 give 0, 1 and 89 stay as they are, 90 and 150 give 90.
int32_t GENERIC_MERGEBOX_SKIN::ClampShare(int32_t value) {
    if (value < 1) return 0;
    if (value > 89) return 90;
    return value;
}

// Runs on a read of update_path_ready. IsUpdatePathReady can make the update root, so a mere read
// may change the medium.
bool GENERIC_MERGEBOX_SKIN::ReadUpdatePathReady(void* owner) {
    return static_cast<GENERIC_MERGEBOX_SKIN*>(owner)->IsUpdatePathReady();
}

// The value is read as an int32_t, which fits initStatus_; the hook must not be added to a model
// of another value type.
void GENERIC_MERGEBOX_SKIN::InitStatusHook(void* context, const void* value, IMODEL*, CHANGE_HOOK*) {
    static_cast<GENERIC_MERGEBOX_SKIN*>(context)->OnInitStatusChanged(*static_cast<const int32_t*>(value));
}
