// What the device library calls back: the base callbacks (window-message
// hooks, internal events, the main window), the phone, tuner and network
// callbacks, and the blocks that hand them over. Phone and network calls,
// and the event work of the base callbacks, run on the main thread.
#include <memory>
#include <string>
#include <utility>

#include "basic/debug_logger.h"
#include "drivers/zephal/zephal.h"
#include "kvcore/implementation/event_base.h"
#include "kvcore/implementation/thread_message.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/iprogram_director.h"
#include "kvcore/interface/iwinmain.h"
#include "kvcore/interface/service_ref.h"

using namespace zephal;

namespace {

// Runs `function` on the main thread: at once when already there, else
// posted to its queue. False without a main thread.
template <typename F>
bool OnMainThread(F function) {
    // Both the thread server and its main thread can be missing, for instance early in startup or
    // late in shutdown; false then becomes status 1 in the callbacks below.
    THREAD_SERVER* threads = GetThreadServer();
    WORKER_THREAD* main = threads != nullptr ? threads->GetMainThread() : nullptr;
    if (main == nullptr) return false;
    // Running at once keeps the order for a caller already on the main thread: the work is
    // finished when the callback returns to the library.
    if (main->IsCurrentThread()) {
        function();
    } else {
        // The function moves into a heap message, so whatever it captured must own its data; a
        // pointer into the library's memory could be dead by the time the queue is served.
        main->PostMessage(new POSTED_FUNCTION<F>(std::move(function)), false);
    }
    // True means run or queued, so a status of 0 from a posted callback does not say that the work
    // succeeded or has even begun.
    return true;
}

// Hands a hooked window message to the library.
class ZEPHAL_MESSAGE_HOOK : public IWINMAIN_HOOK {
public:
    // The hook keeps no pointer to the client and looks it up for each message, so a message that
    // arrives after the client is gone is answered with 0.
    platform::LRESULT Handle(const WINMAIN_MESSAGE& message) override {
        ZEPHAL* client = ZEPHAL::Instance();
        if (client == nullptr) return 0;
        return static_cast<platform::LRESULT>(
            client->OnWindowMessage(message.message, static_cast<intptr_t>(message.wParam),
                                    static_cast<intptr_t>(message.lParam)));
    }
};

// Works on the calling thread, unlike the event callbacks. Each call makes a new hook object, and
// without a main window service the library gets 1.
STATUS OnHookWindowMessage(uint32_t message) {
    SERVICE_REF<IWINMAIN> window;
    if (!window.Acquire()) return 1;
    window->AddHook(message, new ZEPHAL_MESSAGE_HOOK());
    return 0;
}

// The name is copied before posting because the library's text need not outlive this call. The
// client is looked up again inside the posted function, since it may be destroyed while the
// function waits.
STATUS OnSubscribeEvent(const char* name) {
    if (ZEPHAL::Instance() == nullptr || name == nullptr) return 1;
    std::string copy(name);
    return OnMainThread([copy] {
               if (ZEPHAL* client = ZEPHAL::Instance()) client->SubscribeInternalEvent(copy);
           })
               ? 0
               : 1;
}

// Returns 0 once the work is run or queued, even when no event of that name is found later; the
// lookup happens on the main thread and its result is not reported back.
STATUS OnFireEvent(const char* name) {
    if (GetGlobalEventServer() == nullptr || name == nullptr) return 1;
    std::string copy(name);
    return OnMainThread([copy] {
               IEVENT_SERVER* server = GetGlobalEventServer();
               if (server == nullptr) return;
               if (EVENT_BASE* event = server->GetEventByClassName(CSTRING::ConstructCopy(copy.c_str()))) {
                   event->FireDefault();
               }
           })
               ? 0
               : 1;
}

// Answers 0 only with a non-null window handle. When the service exists but has no window yet,
// null is stored and 1 returned.
STATUS OnGetMainWindow(void** handle) {
    SERVICE_REF<IWINMAIN> window;
    if (!window.Acquire() || handle == nullptr) return 1;
    *handle = reinterpret_cast<void*>(window->GetMainWindowHandle());
    return *handle != nullptr ? 0 : 1;
}

// Phone callback K carries COUNT values; the handler gets them on the
// main thread (0 for the rest).
template <int K, int COUNT>
STATUS PhoneCallback(VALUE a, VALUE b, VALUE c) {
    ZEPHAL* client = ZEPHAL::Instance();
    // Tells the library at once that nobody listens. The posted function reads the handler again,
    // because it can be replaced or cleared before the queue reaches it.
    if (client == nullptr || client->GetPhoneHandler(K) == nullptr) return 1;
    // Values beyond COUNT are replaced, not passed on: callback 0 has COUNT 1, so b and c become
    // 0, while callback 2 has COUNT 2 and loses only c.
    const VALUE first = a, second = COUNT > 1 ? b : 0, third = COUNT > 2 ? c : 0;
    return OnMainThread([first, second, third] {
               ZEPHAL* current = ZEPHAL::Instance();
               if (current == nullptr) return;
               if (IZEPHAL::PHONE_HANDLER handler = current->GetPhoneHandler(K)) handler(first, second, third);
           })
               ? 0
               : 1;
}

// Phone callback K carries COUNT wide texts (the caller and called-party
// information, the message). The library's texts live only for the call,
// so the handler gets copies; a null text stays null.
template <int K, int COUNT>
STATUS PhoneTextCallback(VALUE a, VALUE b, VALUE c) {
    ZEPHAL* client = ZEPHAL::Instance();
    if (client == nullptr || client->GetPhoneHandler(K) == nullptr) return 1;
    // Owns the texts until the handler has run. The `present` flags keep a null text apart from an
    // empty one, which a string alone could not do.
    struct TEXTS {
        std::u16string text[3];
        bool present[3] = {};
        VALUE At(int i) const { return present[i] ? reinterpret_cast<VALUE>(text[i].c_str()) : 0; }
    };
    // Shared ownership lets the posted function be moved or copied without touching the strings;
    // the last copy frees them. A handler that needs a text after it returns must copy it.
    auto copies = std::make_shared<TEXTS>();
    const VALUE values[3] = {a, b, c};
    // Only the first COUNT values are treated as pointers. For callbacks 3 and 4 the third value
    // is never read as text, and the handler gets 0 for it.
    for (int i = 0; i < COUNT; ++i) {
        if (const auto* text = reinterpret_cast<const char16_t*>(values[i])) {
            copies->text[i] = text;
            copies->present[i] = true;
        }
    }
    return OnMainThread([copies] {
               ZEPHAL* current = ZEPHAL::Instance();
               if (current == nullptr) return;
               if (IZEPHAL::PHONE_HANDLER handler = current->GetPhoneHandler(K)) {
                   handler(copies->At(0), copies->At(1), copies->At(2));
               }
           })
               ? 0
               : 1;
}

// Tuner callback K carries COUNT values; its handler runs here, on the
// library's thread.
template <int K, int COUNT>
STATUS TmcCallback(VALUE a, VALUE b, VALUE c, VALUE d) {
    // The handler's own status is returned to the library, which is why the call is made directly
    // and not posted. Tuner handlers must therefore cope with running off the main thread.
    ZEPHAL* client = ZEPHAL::Instance();
    IZEPHAL::TMC_HANDLER handler = client != nullptr ? client->GetTmcHandler(K) : nullptr;
    if (handler == nullptr) return 1;
    // Two values are the minimum and go through unchecked; callback 5 passes all four, callback 11
    // passes three and the others get 0 for the last two.
    return handler(a, b, COUNT > 2 ? c : 0, COUNT > 3 ? d : 0);
}

// No handler is checked for here, unlike the phone callbacks: the status is to be stored even when
// no handler is set.
STATUS NetworkCallback(VALUE status) {
    if (ZEPHAL::Instance() == nullptr) return 1;
    return OnMainThread([status] {
               if (ZEPHAL* client = ZEPHAL::Instance()) client->OnNetworkStatus(status);
           })
               ? 0
               : 1;
}

const BASE_CALLBACKS BASE = {&OnHookWindowMessage, &OnSubscribeEvent, &OnFireEvent, &OnGetMainWindow};
// K is both the place in this list and the index of the handler, so the two must stay in step. A
// macro is used because the same list fills PHONE_BLOCK_ and OLD_BLOCK_.
#define ZEPHAL_PHONE_CALLBACKS                                                                             \
    {                                                                                                      \
        &PhoneCallback<0, 1>, &PhoneCallback<1, 1>, &PhoneCallback<2, 2>, &PhoneTextCallback<3, 2>,        \
            &PhoneTextCallback<4, 2>, &PhoneTextCallback<5, 3>                                             \
    }
// Thirteen entries, K from 0 to 12, under the same rule: the place in the list is the index into
// the client's tuner handlers.
#define ZEPHAL_TMC_CALLBACKS                                                                               \
    {                                                                                                      \
        &TmcCallback<0, 2>, &TmcCallback<1, 2>, &TmcCallback<2, 2>, &TmcCallback<3, 2>, &TmcCallback<4, 2>, \
            &TmcCallback<5, 4>, &TmcCallback<6, 2>, &TmcCallback<7, 2>, &TmcCallback<8, 2>,                \
            &TmcCallback<9, 2>, &TmcCallback<10, 2>, &TmcCallback<11, 3>, &TmcCallback<12, 2>              \
    }

// The blocks are constants with static lifetime, so their addresses stay valid after registration.
const BASE_BLOCK BASE_BLOCK_ = {{0, 1, 0}, BASE};
const PHONE_BLOCK PHONE_BLOCK_ = {{0x800, 1, 0}, ZEPHAL_PHONE_CALLBACKS};
const TMC_BLOCK TMC_BLOCK_ = {{0x2000, 1, 0}, ZEPHAL_TMC_CALLBACKS};
const NETWORK_BLOCK NETWORK_BLOCK_ = {{0x4000, 1, 0}, &NetworkCallback};
// One block without a header. It has no network callback, so a library registered this way gets no
// NetworkCallback from it.
const OLD_BLOCK OLD_BLOCK_ = {BASE, ZEPHAL_PHONE_CALLBACKS, ZEPHAL_TMC_CALLBACKS};

}  // namespace

// Needs ZEP_SetCallbacks bound, since Invoke calls the pointer without a check. Version 1.3 takes
// the separate blocks and 1.2 the single old one.
void ZEPHAL::RegisterCallbacks(int32_t major, int32_t minor) {
    if (major != 0 && minor >= 3) {
        LOG(zephal, 3, "SUPPORTS_PHONEPROVIDER new callback method set");
        // Invoke deduces the function's type from its arguments; the cast gives every block the
        // same `const void*` signature.
        Invoke(ZEP_SetCallbacks, static_cast<const void*>(&BASE_BLOCK_));
        // A group whose bit was removed while binding gets no callbacks, so the library does not
        // report on a feature the client has switched off.
        if ((removedFlags_ & SUPPORTS_PHONEPROVIDER) == 0) Invoke(ZEP_SetCallbacks, static_cast<const void*>(&PHONE_BLOCK_));
        if ((removedFlags_ & SUPPORTS_TMC) == 0) Invoke(ZEP_SetCallbacks, static_cast<const void*>(&TMC_BLOCK_));
        if ((removedFlags_ & SUPPORTS_NETWORK) == 0) Invoke(ZEP_SetCallbacks, static_cast<const void*>(&NETWORK_BLOCK_));
    } else {
        LOG(zephal, 3, "SUPPORTS_PHONEPROVIDER old callback method set");
        Invoke(ZEP_SetCallbacks, static_cast<const void*>(&OLD_BLOCK_));
    }
}

namespace {

// Reaches the client through its process-wide pointer, so that a client
// destroyed before the phase is not called.
void ConfigReadyStep(void*) {
    if (ZEPHAL* client = ZEPHAL::Instance()) client->OnConfigReady();
}

}  // namespace

void ZEPHAL::RegisterConfigReady() {
    SERVICE_REF<IPROGRAM_DIRECTOR> director;
    if (!director.Acquire()) return;
    // Released by the director once run: a held callback would hold the
    // next phase back for as long as the client lives.
    const PHASE_CALLBACK_SPEC spec{PHASE_CONFIG_READY, nullptr, PHASE_AUTO_RELEASE, 100};
    CALLBACK_HOLDER unused;
    // The context is null on purpose: ConfigReadyStep finds the client itself, so the registration
    // holds no pointer to it.
    director->RegisterPhaseCallback(&unused, NewCallback(static_cast<void*>(nullptr), &ConfigReadyStep), &spec);
}

void ZEPHAL::OnConfigReady() {
    if (Has(ZEP_OnInternalEvent)) Invoke(ZEP_OnInternalEvent, "INIT_FILESYS_READY");
}

// Subscribing the same name twice makes two records. Without an event server nothing is recorded.
void ZEPHAL::SubscribeInternalEvent(const std::string& name) {
    IEVENT_SERVER* server = GetGlobalEventServer();
    if (server == nullptr) return;
    auto record = std::make_unique<SUBSCRIPTION>();
    record->name = name;
    // The listener keeps this raw pointer. The record lives on the heap, so it stays put when the
    // vector grows.
    SUBSCRIPTION* raw = record.get();
    server->Connect(&record->holder, CSTRING::ConstructCopy(name.c_str()),
                    NewCallback(raw, &ZEPHAL::OnSubscription), nullptr, 100);
    subscriptions_.push_back(std::move(record));
}

void ZEPHAL::OnSubscription(SUBSCRIPTION* record) {
    if (ZEPHAL* client = Instance()) client->OnSubscribedEvent(record->name);
}

void ZEPHAL::OnSubscribedEvent(const std::string& name) {
    LOG(main, 3, "XQJ: EventCallBack(): ZEPHAL_OnInternalEvent=0x%p, name='%s'", exports_[ZEP_OnInternalEvent],
        name.c_str());
    if (Has(ZEP_OnInternalEvent)) Invoke(ZEP_OnInternalEvent, name.c_str());
}

// Has covers both an unloaded library and a version without this export. The casts to VALUE matter
// because Invoke builds the signature from them.
intptr_t ZEPHAL::OnWindowMessage(uint32_t message, intptr_t first, intptr_t second) {
    if (!Has(ZEP_OnWndMessage)) return 0;
    return Invoke(ZEP_OnWndMessage, message, static_cast<VALUE>(first), static_cast<VALUE>(second));
}

// Resets every holder before freeing the records, because the listeners point at them.
void ZEPHAL::DropSubscriptions() {
    for (auto& record : subscriptions_) record->holder.Reset(0);
    subscriptions_.clear();
}

bool AcquireWinMain(IWINMAIN** holder) {
    *holder = static_cast<IWINMAIN*>(AcquireServiceRef(IWINMAIN::NAME()));
    return *holder != nullptr;
}

// A null holder is accepted and the holder is cleared afterwards, so a second call releases
// nothing.
void ReleaseWinMain(IWINMAIN** holder) {
    if (*holder != nullptr) ReleaseServiceRef(IWINMAIN::NAME(), *holder);
    *holder = nullptr;
}
