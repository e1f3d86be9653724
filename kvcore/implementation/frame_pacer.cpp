/*
 * Turns elapsed milliseconds into logic ticks of fixed length and delivers them in bundles: a
 * longer burst means fewer frames with more ticks in each. Tick collects the time in accumulator_,
 * and GetFrameWait works out from the same state how long the next frame is away. Listeners are
 * owned by two circular lists, an active one sorted by priority and a parked one for those that
 * pause while the window is minimized. The settings, the max_fps model and the low-performance
 * mode decide the burst.
 */
#include "kvcore/implementation/frame_pacer.h"

#include <algorithm>
#include <climits>
#include <initializer_list>
#include <cmath>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "databind/change_hook.h"
#include "databind/value_models.h"
#include "kvcore/implementation/app_state.h"
#include "kvcore/implementation/event_types.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/interface/ievent_server.h"
#include "kvcore/interface/ischedule_controller.h"

namespace {

// 1000 / max(1, burst + tick), the frame rate of a burst.
double RateOf(int32_t burst, int32_t tickLength) {
    // Added in 64 bits, so two large settings cannot overflow the sum. A burst of 40 and a tick
    // length of 10 give 1000 / 50 = 20 frames per second.
    const int64_t period = int64_t(burst) + tickLength;
    return 1000.0 / double(std::max<int64_t>(1, period));
}

// A "scheduler" key that must be at least `minimum`; anything else is
// reported and the default is used.
int32_t ReadPacingSetting(const char16_t* key, const char* keyName, int32_t fallback, int32_t minimum) {
    const int32_t value = ReadConfigInt(u"scheduler", key, fallback);
    if (value >= minimum) return value;
    LOG(scheduler, 2, "FRAME_PACER::ReadConfig invalid %s %d (at least %d); using %d", keyName, value, minimum,
        fallback);
    return fallback;
}

}  // namespace

FRAME_PACER::FRAME_PACER() : last_(KernelTickCount64()), maxFps_(new DOUBLE_VALUE_MODEL) {
    InitHeader(&active_);
    InitHeader(&parked_);
    maxFps_->Set(RateOf(currentBurst_, tickLength_));
    RegisterConfigReader();
    Subscribe();
}

FRAME_PACER::~FRAME_PACER() {
    // The group was given a bare pointer to the model, so the child is withdrawn before the model
    // is destroyed. The subscriptions go before the lists, which their callbacks walk.
    if (published_) WithdrawGroupChild("scheduler", "max_fps", maxFps_.get());
    ClearSubscriptions();
    FreeList(&active_);
    FreeList(&parked_);
    maxFps_.reset();
}

void FRAME_PACER::InitHeader(NODE* header) {
    header->next = header->prev = header;
    header->listener = nullptr;
    header->word = header->flags = 0;
    header->priority = 0;
}

void FRAME_PACER::Unlink(NODE* node) {
    node->prev->next = node->next;
    node->next->prev = node->prev;
    // The node now points to itself, so a caller that still needs its successor must read it
    // before unlinking.
    node->next = node->prev = node;
}

void FRAME_PACER::InsertBefore(NODE* before, NODE* node) {
    node->next = before;
    node->prev = before->prev;
    before->prev->next = node;
    before->prev = node;
}

void FRAME_PACER::InsertByPriority(NODE* node) {
    // Lower priorities come first, and passing equal ones keeps the order of addition: a new 5
    // goes behind an existing 5 but before a 6.
    NODE* before = active_.next;
    while (before != &active_ && before->priority <= node->priority) before = before->next;
    InsertBefore(before, node);
}

void FRAME_PACER::FreeList(NODE* header) {
    NODE* node = header->next;
    while (node != header) {
        NODE* next = node->next;
        delete node->listener;
        delete node;
        node = next;
    }
    InitHeader(header);
}

bool FRAME_PACER::MayTick(const NODE* node) const {
    return !GetAppState().minimized.load() || (node->flags & TICK_LISTENER_SPEC::KEEP_WHEN_MINIMIZED);
}

bool FRAME_PACER::RegisterConfigReader() {
    if (!configReaderRegistered_) configReaderRegistered_ = RegisterConfigReadyCall(this, &FRAME_PACER::ReadConfig);
    return configReaderRegistered_;
}

// Does nothing once subscribed or while there is no event server, so the constructor and
// ReadConfig can both call it.
void FRAME_PACER::Subscribe() {
    IEVENT_SERVER* server = GetGlobalEventServer();
    if (subscribedTo_ || !server) return;
    subscribedTo_ = server;
    CALLBACK_HOLDER holder;
    APPLICATION_MINIMIZED_EVENT::Connect(server, &holder, NewCallback(this, &FRAME_PACER::OnMinimized), &connections_,
                                         100);
    APPLICATION_RESTORED_EVENT::Connect(server, &holder, NewCallback(this, &FRAME_PACER::OnRestored), &connections_,
                                        100);
}

void FRAME_PACER::ClearSubscriptions() {
    // The connections died with an event server that is already gone.
    if (subscribedTo_ && GetGlobalEventServer() == subscribedTo_) {
        connections_.Clear(2);
    } else {
        connections_.Forget();
    }
    subscribedTo_ = nullptr;
}

void FRAME_PACER::AddListener(TICK_LISTENER* listener, const TICK_LISTENER_SPEC& spec) {
    if (!listener) return;
    NODE* node = new NODE{nullptr, nullptr, listener, spec.word, spec.flags, spec.priority};
    // Time that passed without listeners must not count, so the first listener starts from an
    // empty accumulator and the current time.
    if (listenerCount_++ == 0) {
        accumulator_ = 0;
        last_ = KernelTickCount64();
    }
    if (MayTick(node)) {
        InsertByPriority(node);
    } else {
        InsertBefore(&parked_, node);
    }
}

bool FRAME_PACER::RemoveListener(TICK_LISTENER* listener) {
    for (NODE* header : {&active_, &parked_}) {
        for (NODE* node = header->next; node != header; node = node->next) {
            if (node->listener != listener) continue;
            // Has to come before Unlink, after which node->next is the node itself and a running
            // Tick would continue with freed memory.
            if (cursor_ == node) cursor_ = node->next;
            Unlink(node);
            delete node->listener;
            delete node;
            --listenerCount_;
            return true;
        }
    }
    return false;
}

bool FRAME_PACER::Tick(uint64_t now, bool waitResult) {
    accumulator_ += static_cast<int64_t>(now - last_);
    last_ = now;
    if (accumulator_ < tickLength_) return false;
    // Counts the ticks that really elapsed, before the burst is added and the backlog is cut, so
    // it can differ from ticks in either direction.
    const int32_t realTicks = static_cast<int32_t>(std::min<int64_t>(accumulator_ / tickLength_, INT32_MAX));
    const bool smooth = smoothSwitch_ && controller_ && controller_->IsSmoothActive();
    if (!smooth) accumulator_ += currentBurst_;
    if (accumulator_ < tickLength_) return false;
    accumulator_ = std::min<int64_t>(accumulator_, maxBacklog_);
    const int32_t ticks = static_cast<int32_t>(accumulator_ / tickLength_);
    // Takes back the burst lent above, so that the next frame waits for it. With a tick length of
    // 10, a burst of 40 and a large enough backlog limit, 10 ms gathered become 50, which is 5
    // ticks, and leave -40; the next frame is due 50 ms later.
    accumulator_ = accumulator_ % tickLength_ - (smooth ? 0 : currentBurst_);
    const TICK_PAYLOAD payload{ticks, realTicks, static_cast<uint8_t>(waitResult ? 1 : 0)};
    cursor_ = active_.next;
    while (cursor_ != &active_) {
        NODE* node = cursor_;
        cursor_ = node->next;
        node->listener->Invoke(&payload);
    }
    cursor_ = nullptr;
    return true;
}

int64_t FRAME_PACER::GetFrameWait(uint64_t now) const {
    // Zero or less means a frame is due. The unsigned difference wraps and the cast makes it
    // negative: 5 ms after last_, with a tick length of 10 and -40 accumulated, the wait is -5 +
    // 10 + 40 = 45.
    return static_cast<int64_t>(last_ - now) + tickLength_ - accumulator_;
}

int32_t FRAME_PACER::BurstFromMaxFps() const {
    double fps = maxFps_->Get();
    // Not a number counts like a rate below the floor.
    if (!(fps >= MIN_FPS)) fps = MIN_FPS;
    // The burst is what the frame period leaves after one tick: 50 fps and a tick length of 10
    // give 20 - 10 = 10. At 200 fps the result is -5 and becomes 0.
    const double burst = std::trunc(1000.0 / fps) - tickLength_;
    return burst > 0 ? static_cast<int32_t>(burst) : 0;
}

void FRAME_PACER::ApplyModeBurst() {
    currentBurst_ = lowPerformance_ ? lowPerformanceBurst_ : configuredBurst_;
    double cap = maxFps_->Get();
    if (!(cap >= MIN_FPS)) cap = MIN_FPS;
    // The cap can only slow the mode's own pacing: a burst of 0 with a tick length of 10 runs at
    // 100 fps, and a cap of 50 raises the burst to 10.
    if (RateOf(currentBurst_, tickLength_) > cap) currentBurst_ = BurstFromMaxFps();
}

void FRAME_PACER::EnterLowPerformance() {
    lowPerformance_ = true;
    ApplyModeBurst();
}

void FRAME_PACER::LeaveLowPerformance() {
    lowPerformance_ = false;
    ApplyModeBurst();
}

void FRAME_PACER::OnMaxFpsChanged(void* context, const void*, IMODEL*, CHANGE_HOOK*) {
    FRAME_PACER* pacer = static_cast<FRAME_PACER*>(context);
    // The cap never makes low-performance pacing faster.
    if (pacer->lowPerformance_) {
        pacer->ApplyModeBurst();
    } else {
        // Outside low performance the new value sets the burst directly, and may make it shorter
        // than the configured one.
        pacer->currentBurst_ = pacer->BurstFromMaxFps();
    }
}

void FRAME_PACER::ReadConfig() {
    smoothSwitch_ = !ReadConfigBool(u"scheduler", u"disable_smooth_anim", false);
    // Must be at least 1, since Tick divides by it.
    tickLength_ = ReadPacingSetting(u"logic_tick_length", "logic_tick_length", DEFAULT_TICK_LENGTH_MS, 1);
    maxBacklog_ = ReadPacingSetting(u"logic_max_backlog", "logic_max_backlog", DEFAULT_MAX_BACKLOG_MS, 0);
    configuredBurst_ = ReadPacingSetting(u"logic_burst_length", "logic_burst_length", DEFAULT_BURST_MS, 0);
    currentBurst_ = configuredBurst_;
    lowPerformanceBurst_ = ReadPacingSetting(u"logic_burst_length_low_performance",
                                             "logic_burst_length_low_performance",
                                             DEFAULT_LOW_PERFORMANCE_BURST_MS, 0);
    if (!observed_) {
        // Set before the hook is added, so this first value does not come back through
        // OnMaxFpsChanged. Later reads skip the block and keep a cap set in the meantime.
        maxFps_->Set(RateOf(currentBurst_, tickLength_));
        maxFps_->AddChangeHook(std::make_unique<FUNCTION_HOOK>(&FRAME_PACER::OnMaxFpsChanged, this));
        observed_ = true;
    }
    if (!published_) published_ = PublishGroupChild("scheduler", "max_fps", maxFps_.get());
    Subscribe();
}

void FRAME_PACER::OnMinimized(FRAME_PACER* pacer, const APPLICATION_WINDOW_EVENT*) {
    NODE* node = pacer->active_.next;
    while (node != &pacer->active_) {
        NODE* next = node->next;
        if (!(node->flags & TICK_LISTENER_SPEC::KEEP_WHEN_MINIMIZED)) {
            // A Tick under way would otherwise follow the node into the parked list and miss the
            // active header that ends its loop.
            if (pacer->cursor_ == node) pacer->cursor_ = next;
            Unlink(node);
            InsertBefore(&pacer->parked_, node);
        }
        node = next;
    }
}

void FRAME_PACER::OnRestored(FRAME_PACER* pacer, const APPLICATION_WINDOW_EVENT*) {
    NODE* node = pacer->parked_.next;
    while (node != &pacer->parked_) {
        NODE* next = node->next;
        // MayTick reads the application state, not the event, so the minimized flag must be
        // cleared before the event is fired or the listeners stay parked.
        if (pacer->MayTick(node)) {
            Unlink(node);
            pacer->InsertByPriority(node);
        }
        node = next;
    }
}
