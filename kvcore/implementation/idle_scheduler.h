// IDLE_SCHEDULER: runs the idle tasks of the main thread in the time the
// main loop has left over. Each task is a callback that does one step per
// call. A round runs, while idle work is allowed and its deadline is not
// reached:
//   1. the due pass: tasks whose interval has elapsed since their last step;
//   2. the share pass: tasks that have earned enough time share (a task of
//      share s earns s/1000 ms per ms, up to twice its threshold);
//   3. the fill pass: the leading group of equal priority, round-robin.
// A round lasts at most "scheduler"."idle_maximum_time_slice" (100 ms); when
// a high-priority task (priority 10 or less) leads, at least
// "idle_high_priority_time_slice" (200 ms). Removing a task ends the round.
//
// Until ConfigReady the scheduler is not configured and runs nothing.
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "kvcore/interface/callback_object.h"

class INT_VALUE_MODEL;
class ISCHEDULE_CONTROLLER;

typedef CALLBACK_OBJECT<void()> IDLE_TASK_CALLBACK;

struct IDLE_TASK_SPEC {
    const char* name;   // not copied: must outlive the task
    uint32_t priority;  // smaller first; 10 or less is high priority
    int32_t share;      // per mille of wall time the task earns
    int32_t interval;   // ms between runs by due time; -1: none
    int32_t threshold;  // ms of earned time before a share run; -1: 1000 - share
};

struct IDLE_TASK {
    IDLE_TASK* next;
    IDLE_TASK* prev;
    const char* name;
    uint32_t priority;
    int32_t share;
    int32_t interval;
    int32_t threshold;
    uint64_t nextDue;         // ms; NO_DUE_TIME without an interval
    int64_t credit;           // earned time, 1/256 ms
    int64_t creditThreshold;  // 1/256 ms; 0: not a share task
    int32_t rate;             // 1/256 ms earned per ms
    uint64_t last;            // ms of the last credit update or run
    IDLE_TASK_CALLBACK* callback;
};

// The last 8 idle tasks that ran, with the milliseconds each spent; the
// graphics layer's debug display prints and then clears them.
struct IDLE_STATISTICS {
    static constexpr int32_t SIZE = 8;

    const char* names[SIZE];
    int32_t milliseconds[SIZE];
    int32_t index;

    // Clears the names and the index (the debug display's reset).
    void ClearNames();
};

// The process-wide record.
IDLE_STATISTICS& GetIdleStatistics();

class IDLE_SCHEDULER {
public:
    static constexpr uint64_t NO_DUE_TIME = ~uint64_t(0);
    static constexpr uint32_t HIGH_PRIORITY_LIMIT = 10;
    // A share step longer than this is reported.
    static constexpr uint64_t LONG_STEP_MS = 250;

    // Registers ReadConfig for ConfigReady when a program director exists.
    IDLE_SCHEDULER();
    // Withdraws the published models, frees the remaining tasks.
    ~IDLE_SCHEDULER();
    IDLE_SCHEDULER(const IDLE_SCHEDULER&) = delete;
    IDLE_SCHEDULER& operator=(const IDLE_SCHEDULER&) = delete;

    // Asked whether idle work may go on; null: always.
    void SetScheduleController(ISCHEDULE_CONTROLLER* controller) { controller_ = controller; }
    // Registers ReadConfig with the program director unless done; false
    // while there is no director.
    bool RegisterConfigReader();

    // Takes the callback over.
    void Add(IDLE_TASK_CALLBACK* callback, const IDLE_TASK_SPEC& spec);
    // Destroys the task of `callback` and ends a running round; false when
    // there is no such task.
    bool Remove(IDLE_TASK_CALLBACK* callback);
    // One round: `budget` ms until the loop's next timer, `averageFrameMs`
    // the mean duration of the last frames.
    void RunIdleTasks(uint64_t now, uint32_t budget, uint32_t averageFrameMs);

    // Reads the "scheduler" keys and publishes "other"."idle_high_priority_time_slice"
    // and "other"."idle_task_count".
    void ReadConfig();

    // What the main loop reads before it waits.
    bool IsConfigured() const { return configured_; }
    bool IsOneTickPerFrame() const { return oneTickPerFrame_; }
    bool IsFrameDone() const { return frameDone_; }
    void SetFrameDone() { frameDone_ = true; }
    bool IsEmpty() const { return header_.next == &header_; }
    bool HasHighPriorityTask() const { return highPriority_; }
    bool IsMinimumDueValid() const { return minimumValid_; }
    // The smallest next-due time of all tasks; the minimum is valid then.
    void ComputeMinimumDue();
    uint64_t GetMinimumDue() const { return minimumDue_; }
    int32_t GetTaskCount() const { return taskCount_; }
    // The task of `callback`, or null.
    const IDLE_TASK* FindTask(const IDLE_TASK_CALLBACK* callback) const;
    INT_VALUE_MODEL* GetHighPrioritySliceModel() const { return highPrioritySlice_.get(); }
    INT_VALUE_MODEL* GetTaskCountModel() const { return taskCountModel_.get(); }

private:
    // Runs steps of `task`; *now follows the clock. With `gate`, a share
    // task that has not earned its threshold only updates its credit.
    void RunTask(IDLE_TASK* task, uint64_t* now, uint64_t softDeadline, bool gate);
    void AddCredit(IDLE_TASK* task, uint64_t now);
    bool Allowed(uint64_t now);
    // True when the round must end: the hard deadline, a removal, idle
    // no longer allowed.
    bool RoundOver(uint64_t now);
    void Unlink(IDLE_TASK* task);
    void UpdateCounts();

    bool configured_ = false;
    std::unique_ptr<INT_VALUE_MODEL> highPrioritySlice_;
    int32_t highPriorityAbsoluteMax_ = 0;
    std::unique_ptr<INT_VALUE_MODEL> highPriorityMinPercentage_;
    std::unique_ptr<INT_VALUE_MODEL> taskCountModel_;
    int32_t maximumSlice_ = 100;
    int32_t idealSlice_ = 50;
    bool frameDone_ = true;
    bool oneTickPerFrame_ = false;
    IDLE_TASK header_;
    // The task the fill pass runs next.
    IDLE_TASK* cursor_;
    uint64_t minimumDue_ = NO_DUE_TIME;
    bool minimumValid_ = true;
    bool stop_ = false;
    bool highPriority_ = false;
    uint64_t hardDeadline_ = 0;
    int32_t taskCount_ = 0;
    bool published_ = false;
    bool configReaderRegistered_ = false;
    ISCHEDULE_CONTROLLER* controller_ = nullptr;
};
