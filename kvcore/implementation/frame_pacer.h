// FRAME_PACER: turns elapsed time into logic ticks and decides when the
// main loop draws a frame. Time accumulates towards the next logic tick
// ("scheduler"."logic_tick_length", 20 ms); when a tick is complete a
// frame is due, and unless smooth animation runs a pause of the burst
// length ("logic_burst_length", 40 ms) follows every frame. With the
// defaults a frame comes every 60 ms with 3 ticks; smooth, every 20 ms
// with 1 tick; in low-performance mode ("logic_burst_length_low_performance",
// 200 ms) every 220 ms with 11 ticks. At most "logic_max_backlog" (250 ms)
// of time turns into ticks at once.
//
// The frame-rate cap is the model "scheduler"."max_fps" of the system model
// registry, writable by the UI and scripts.
//
// Tick listeners run in priority order for every frame. While the
// application is minimized only listeners with KEEP_WHEN_MINIMIZED tick;
// the others are parked until the restore. Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "kvcore/implementation/connection_list.h"
#include "kvcore/interface/callback_object.h"

class DOUBLE_VALUE_MODEL;
class IEVENT_SERVER;
class IMODEL;
class CHANGE_HOOK;
class ISCHEDULE_CONTROLLER;
struct APPLICATION_WINDOW_EVENT;

// What tick listeners receive.
struct TICK_PAYLOAD {
    int32_t ticks;       // logic ticks to advance
    int32_t realTicks;   // whole ticks of real time elapsed
    uint8_t waitResult;  // 1 when the loop's wait ended for a handle or a message
};

typedef CALLBACK_OBJECT<void(const TICK_PAYLOAD*)> TICK_LISTENER;

struct TICK_LISTENER_SPEC {
    enum : uint32_t { KEEP_WHEN_MINIMIZED = 1 };

    uint32_t word;     // kept with the listener, not used by the pacer
    uint32_t flags;    // KEEP_WHEN_MINIMIZED
    int32_t priority;  // smaller ticks first
};

class FRAME_PACER {
public:
    static constexpr int32_t DEFAULT_TICK_LENGTH_MS = 20;
    static constexpr int32_t DEFAULT_MAX_BACKLOG_MS = 250;
    static constexpr int32_t DEFAULT_BURST_MS = 40;
    static constexpr int32_t DEFAULT_LOW_PERFORMANCE_BURST_MS = 200;
    static constexpr double MIN_FPS = 0.1;

    // Registers ReadConfig for ConfigReady when a program director exists
    // and subscribes to minimize and restore when an event server exists;
    // "max_fps" holds the rate of the defaults.
    FRAME_PACER();
    // Withdraws "max_fps", drops the subscriptions, frees the listeners.
    ~FRAME_PACER();
    FRAME_PACER(const FRAME_PACER&) = delete;
    FRAME_PACER& operator=(const FRAME_PACER&) = delete;

    // The schedule controller asked for smooth animation; null: never smooth.
    void SetScheduleController(ISCHEDULE_CONTROLLER* controller) { controller_ = controller; }
    // Registers ReadConfig with the program director unless done; false
    // while there is no director.
    bool RegisterConfigReader();

    // Takes the listener over.
    void AddListener(TICK_LISTENER* listener, const TICK_LISTENER_SPEC& spec);
    // Destroys the listener; false when it is not held.
    bool RemoveListener(TICK_LISTENER* listener);

    // Accounts the time up to `now`; true when a frame is due, after the
    // tick listeners ran.
    bool Tick(uint64_t now, bool waitResult);
    // Milliseconds from `now` until the next logic tick is complete;
    // negative when overdue.
    int64_t GetFrameWait(uint64_t now) const;

    void EnterLowPerformance();
    void LeaveLowPerformance();

    // Reads the "scheduler" keys, sets "max_fps" from them and publishes it
    // with its observer.
    void ReadConfig();
    // Drops the minimize and restore subscriptions.
    void ClearSubscriptions();
    // The burst that the "max_fps" model asks for.
    int32_t BurstFromMaxFps() const;

    int32_t GetCurrentBurst() const { return currentBurst_; }
    int32_t GetTickLength() const { return tickLength_; }
    int32_t GetListenerCount() const { return listenerCount_; }
    DOUBLE_VALUE_MODEL* GetMaxFpsModel() const { return maxFps_.get(); }

private:
    struct NODE {
        NODE* next;
        NODE* prev;
        TICK_LISTENER* listener;
        uint32_t word;
        uint32_t flags;
        int32_t priority;
    };

    static void InitHeader(NODE* header);
    static void Unlink(NODE* node);
    static void InsertBefore(NODE* before, NODE* node);
    // Into the active list before the first listener of greater priority.
    void InsertByPriority(NODE* node);
    void FreeList(NODE* header);
    bool MayTick(const NODE* node) const;
    void Subscribe();
    // The mode's burst, slowed down to the "max_fps" cap.
    void ApplyModeBurst();
    static void OnMaxFpsChanged(void* context, const void* value, IMODEL* model, CHANGE_HOOK* hook);
    static void OnMinimized(FRAME_PACER* pacer, const APPLICATION_WINDOW_EVENT* event);
    static void OnRestored(FRAME_PACER* pacer, const APPLICATION_WINDOW_EVENT* event);

    NODE active_;
    NODE parked_;
    CONNECTION_LIST connections_;
    IEVENT_SERVER* subscribedTo_ = nullptr;
    // The listener to tick next while the listeners run, else null.
    NODE* cursor_ = nullptr;
    bool smoothSwitch_ = false;
    int64_t accumulator_ = 0;
    int32_t maxBacklog_ = DEFAULT_MAX_BACKLOG_MS;
    int32_t tickLength_ = DEFAULT_TICK_LENGTH_MS;
    uint64_t last_;
    int32_t currentBurst_ = DEFAULT_BURST_MS;
    int32_t configuredBurst_ = DEFAULT_BURST_MS;
    int32_t lowPerformanceBurst_ = DEFAULT_LOW_PERFORMANCE_BURST_MS;
    bool lowPerformance_ = false;
    std::unique_ptr<DOUBLE_VALUE_MODEL> maxFps_;
    bool observed_ = false;
    bool published_ = false;
    bool configReaderRegistered_ = false;
    int32_t listenerCount_ = 0;
    ISCHEDULE_CONTROLLER* controller_ = nullptr;
};
