/*
 * Runs registered items one call at a time in idle time and reports when none is left. BindModels
 * raises the running flag and reads the delay, ArmStart starts a timer, and StartRun replaces that
 * timer with an idle task that calls Step. A step runs one item through RunItem, or calls Finish
 * once the map is empty. ForceFinish takes the same RunItem path but loops without going back to
 * the idle task. The handler owns the items and done callbacks handed to it.
 */
#include "kvcore/implementation/lateinit_handler.h"

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "basic/implementation_registry.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/value_models.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/main_thread.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/repository.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/timer_types.h"

DEFINE_INTERFACE_NAME(ILATEINIT_HANDLER)

namespace {

constexpr int32_t TEXT_ARGUMENT = 260;

class LATEINIT_HANDLER_FACTORY : public IMPL_FACTORY {
public:
    SERVICE_OBJECT* Create() override { return new LATEINIT_HANDLER(); }
};

LATEINIT_HANDLER_FACTORY g_factory;
IMPL_REGISTRATION g_registration(&g_factory, &ILATEINIT_HANDLER::NAME(), "LATEINIT_HANDLER", 2);

// Looked up once at First, so that it exists before anything registers.
void CreateLateInitEarly(void* argument) {
    REPOSITORY* repository = argument ? static_cast<REPOSITORY*>(argument) : GetRepository();
    if (repository) {
        repository->ReleaseService(ILATEINIT_HANDLER::NAME(), repository->GetService(ILATEINIT_HANDLER::NAME()));
    }
}

HOOK_REGISTRATION g_hook(PHASE_FIRST, &CreateLateInitEarly, nullptr, 100);

// "force_init_finish"(name): ForceFinish with the name as text.
class FORCE_FINISH_CALL : public CALL_FUNCTOR {
public:
    explicit FORCE_FINISH_CALL(LATEINIT_HANDLER* handler) : handler_(handler) {}
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 1;
        *requiredCount = 1;
    }
    int32_t Invoke(CALL_ARGS& args) override {
        CSTRING name;
        args.GetString(0, name);
        handler_->ForceFinish(name);
        return 0;
    }
    int32_t GetArgType(int32_t index) override { return index == 0 ? TEXT_ARGUMENT : 0; }
    const void* GetArgDefault(int32_t) override { return nullptr; }

private:
    LATEINIT_HANDLER* handler_;
};

MAIN_THREAD* MainThread() {
    THREAD_SERVER* server = GetThreadServer();
    return server ? static_cast<MAIN_THREAD*>(server->GetMainThread()) : nullptr;
}

}  // namespace

LATEINIT_HANDLER::LATEINIT_HANDLER()
    : running_(new BOOL_VALUE_MODEL), forceFinish_(new CALL_MODEL(std::make_unique<FORCE_FINISH_CALL>(this))) {
    PROGRAM_DIRECTOR* director = GetProgramDirector();
    // Without a program director neither phase callback is registered, so nothing here arranges
    // the start of a run.
    if (!director) return;
    CALLBACK_HOLDER unused;
    const PHASE_CALLBACK_SPEC bind{PHASE_PREPARE_FOR_UI, nullptr, PHASE_AUTO_RELEASE, 100};
    director->RegisterPhaseCallback(&unused, NewCallback(this, &LATEINIT_HANDLER::BindModels), &bind);
    const PHASE_CALLBACK_SPEC arm{PHASE_RUNNING, nullptr, PHASE_AUTO_RELEASE, 100};
    director->RegisterPhaseCallback(&unused, NewCallback(this, &LATEINIT_HANDLER::ArmStart), &arm);
}

LATEINIT_HANDLER::~LATEINIT_HANDLER() {
    // Both handles go first, as the timer and the idle task call back into this object.
    timer_.Reset(0);
    idleTask_.Reset(0);
    if (published_) {
        WithdrawGroupChild("other", "late_init_running", running_.get());
        WithdrawGroupChild("other", "force_init_finish", forceFinish_.get());
    }
    for (auto& entry : items_) delete entry.second.callback;
    items_.clear();
    for (LATEINIT_DONE_CALLBACK* callback : done_) delete callback;
    done_.clear();
    forceFinish_.reset();
    running_.reset();
}

bool LATEINIT_HANDLER::IsRunningFlagSet() const {
    return running_->Get();
}

void LATEINIT_HANDLER::BindModels() {
    if (!published_) {
        const bool running = PublishGroupChild("other", "late_init_running", running_.get());
        const bool force = PublishGroupChild("other", "force_init_finish", forceFinish_.get());
        published_ = running || force;
    }
    running_->Set(true);
    const int32_t delay = ReadConfigInt(u"debug", u"late_init_delay_ms", DEFAULT_DELAY_MS);
    if (delay < 0) {
        LOG(main, 2, "LATEINIT_HANDLER::BindModels invalid late_init_delay_ms %d; using %d", delay, DEFAULT_DELAY_MS);
        delay_ = DEFAULT_DELAY_MS;
    } else {
        delay_ = static_cast<uint32_t>(delay);
    }
}

void LATEINIT_HANDLER::ArmStart() {
    MAIN_THREAD* main = MainThread();
    if (!main) return;
    timer_.Reset(0);
    TIMER_SPEC spec{delay_, TIMER_SPEC::FIRE_MINIMIZED | TIMER_SPEC::FIRE_UNFOCUSED, nullptr};
    timer_ = main->AddTimer(NewCallback(this, &LATEINIT_HANDLER::StartRun), &spec, 0, nullptr);
}

void LATEINIT_HANDLER::StartRun(const TIMER_PAYLOAD*) {
    LOG(main, 3, "late init system started: %d items", static_cast<int32_t>(items_.size()));
    // BindModels has set this for the first run, but a later round armed by Register arrives with
    // the flag cleared by Finish.
    running_->Set(true);
    start_ = KernelTickCount64();
    calls_ = 0;
    // One shot.
    timer_.Reset(0);
    MAIN_THREAD* main = MainThread();
    if (!main) return;
    idleTask_.Reset(0);
    // In IDLE_SCHEDULER share 0 earns no credit and interval -1 gives no due time, so such a task
    // gets its steps from the fill pass alone, when no task with a smaller priority number is
    // held.
    const IDLE_TASK_SPEC spec{IDLE_TASK_NAME, 1000, 0, -1, -1};
    idleTask_ = main->AddIdleTask(NewCallback(this, &LATEINIT_HANDLER::Step), spec, 0, nullptr);
}

// Returns true only when the item finished and was deleted. The item may change the map during its
// call, so the entry is looked up again by the saved key instead of through the iterator. If the
// item registered a successor under its own key, Register left the running object alone; it is
// deleted here, and false tells ForceFinish to go on with the new one.
bool LATEINIT_HANDLER::RunItem(ITEM_MAP::iterator entry) {
    const int32_t key = entry->first;
    LATEINIT_ITEM* item = entry->second.callback;
    runningItem_ = item;
    const bool finished = item->Invoke();
    runningItem_ = nullptr;
    if (runningItemReplaced_) {
        // Its key holds a new item now.
        runningItemReplaced_ = false;
        delete item;
        return false;
    }
    if (!finished) return false;
    auto found = items_.find(key);
    if (found != items_.end() && found->second.callback == item) items_.erase(found);
    delete item;
    return true;
}

void LATEINIT_HANDLER::Step() {
    ++calls_;
    // Three items that each finish on their first call take 4 steps: the fourth finds the map
    // empty and ends the round.
    if (items_.empty()) {
        Finish();
        return;
    }
    RunItem(items_.begin());
}

void LATEINIT_HANDLER::Finish() {
    // The state changes before the callbacks run, so that a callback which registers a new item
    // makes Register arm another round.
    finished_ = true;
    running_->Set(false);
    idleTask_.Reset(0);
    // Callbacks added while these run wait for the next finish.
    std::vector<LATEINIT_DONE_CALLBACK*> callbacks;
    callbacks.swap(done_);
    for (LATEINIT_DONE_CALLBACK* callback : callbacks) {
        callback->Invoke();
        delete callback;
    }
    LOG(main, 3, "late init system finished: %d ms (%d calls)", static_cast<int32_t>(KernelTickCount64() - start_),
        calls_);
}

void LATEINIT_HANDLER::Register(int32_t key, const CSTRING& name, LATEINIT_ITEM* item) {
    if (!item) return;
    auto found = items_.find(key);
    if (found != items_.end()) {
        // Deleting an item during its own call would free the object being executed, so RunItem is
        // told to do it afterwards.
        if (found->second.callback == runningItem_) {
            runningItemReplaced_ = true;
        } else {
            delete found->second.callback;
        }
        found->second = ITEM{name, item};
    } else {
        items_.emplace(key, ITEM{name, item});
    }
    // Registered after the finish: a new late-init round.
    if (finished_ && !running_->Get() && timer_.IsEmpty()) ArmStart();
}

void LATEINIT_HANDLER::ForceFinish(const CSTRING& name) {
    if (!running_->Get()) {
        // After a finished run with nothing registered since, done callbacks that were added later
        // stay waiting.
        if (finished_ && items_.empty()) return;
        running_->Set(true);
        start_ = KernelTickCount64();
    }
    const bool all = name.Compare("all") == 0;
    // Running an item can add or remove entries, which could upset a walk over the map, so the
    // keys are collected first and looked up again one by one.
    std::vector<int32_t> keys;
    for (const auto& entry : items_) {
        if (all || entry.second.name.Compare(name.GetText()) == 0) keys.push_back(entry.first);
    }
    for (int32_t key : keys) {
        auto entry = items_.find(key);
        if (entry == items_.end() || entry->second.callback == runningItem_) continue;
        LOG(scheduler, 3, "forcing init finish for: %s", entry->second.name.GetText());
        // Items must finish: it is called until it does.
        for (;;) {
            entry = items_.find(key);
            // Stops when the entry is gone or is the item whose call led here. A replacement under
            // the same key is run too, whatever its name.
            if (entry == items_.end() || entry->second.callback == runningItem_) break;
            if (RunItem(entry)) break;
        }
    }
    if (items_.empty()) Finish();
}

void LATEINIT_HANDLER::AddDoneCallback(LATEINIT_DONE_CALLBACK* callback) {
    // Ownership passes to the handler; Finish deletes the callback after its single call.
    if (callback) done_.push_back(callback);
}
