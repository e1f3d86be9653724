/*
 * Shares spare main-thread time among tasks kept in a circular, doubly linked list with header_ as
 * its sentinel, sorted by priority. Add links a task in with its due time and its credit values in
 * 1/256 ms. RunIdleTasks sets the deadlines and makes the passes, which leave the steps, credit
 * and due times to RunTask. Remove raises stop_, and the passes look at it through RoundOver
 * before they use a saved pointer again.
 */
#include "kvcore/implementation/idle_scheduler.h"

#include <algorithm>

#include "basic/config_text_lookup.h"
#include "basic/debug_logger.h"
#include "databind/value_models.h"
#include "kvcore/implementation/kernel_clock.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/sysmodel_group_child.h"
#include "kvcore/interface/ischedule_controller.h"

namespace {

IDLE_STATISTICS g_statistics = {};

// `now` moved by a signed number of ms, never below 0.
uint64_t Offset(uint64_t now, int64_t ms) {
    // A negative ms cast to unsigned wraps round to a subtraction: 100 and -30 give 70. Where that
    // would drop below 0, as with 20 and -30, the result is 0.
    if (ms < 0 && static_cast<uint64_t>(-ms) > now) return 0;
    return now + static_cast<uint64_t>(ms);
}

}  // namespace

void IDLE_STATISTICS::ClearNames() {
    for (const char*& name : names) name = nullptr;
    index = 0;
}

IDLE_STATISTICS& GetIdleStatistics() {
    return g_statistics;
}

IDLE_SCHEDULER::IDLE_SCHEDULER()
    : highPrioritySlice_(new INT_VALUE_MODEL),
      highPriorityMinPercentage_(new INT_VALUE_MODEL),
      taskCountModel_(new INT_VALUE_MODEL) {
    header_.next = header_.prev = &header_;
    header_.callback = nullptr;
    header_.name = nullptr;
    header_.priority = 0;
    cursor_ = &header_;
    highPrioritySlice_->Set(200);
    highPriorityMinPercentage_->Set(60);
    RegisterConfigReader();
}

IDLE_SCHEDULER::~IDLE_SCHEDULER() {
    if (published_) {
        WithdrawGroupChild("other", "idle_high_priority_time_slice", highPrioritySlice_.get());
        WithdrawGroupChild("other", "idle_task_count", taskCountModel_.get());
    }
    IDLE_TASK* task = header_.next;
    while (task != &header_) {
        IDLE_TASK* next = task->next;
        delete task->callback;
        delete task;
        task = next;
    }
    highPrioritySlice_.reset();
    highPriorityMinPercentage_.reset();
    taskCountModel_.reset();
}

bool IDLE_SCHEDULER::RegisterConfigReader() {
    if (!configReaderRegistered_) configReaderRegistered_ = RegisterConfigReadyCall(this, &IDLE_SCHEDULER::ReadConfig);
    return configReaderRegistered_;
}

void IDLE_SCHEDULER::ReadConfig() {
    highPrioritySlice_->Set(ReadConfigInt(u"scheduler", u"idle_high_priority_time_slice", 200));
    highPriorityAbsoluteMax_ = ReadConfigInt(u"scheduler", u"idle_high_priority_time_slice_absolute_max", 0);
    highPriorityMinPercentage_->Set(ReadConfigInt(u"scheduler", u"idle_high_priority_min_percentage", 60));
    maximumSlice_ = ReadConfigInt(u"scheduler", u"idle_maximum_time_slice", 100);
    idealSlice_ = ReadConfigInt(u"scheduler", u"idle_ideal_time_slice", 50);
    oneTickPerFrame_ = ReadConfigBool(u"scheduler", u"one_idle_tick_per_frame", false);
    if (!published_) {
        const bool slice = PublishGroupChild("other", "idle_high_priority_time_slice", highPrioritySlice_.get());
        const bool count = PublishGroupChild("other", "idle_task_count", taskCountModel_.get());
        published_ = slice || count;
    }
    configured_ = true;
}

void IDLE_SCHEDULER::Add(IDLE_TASK_CALLBACK* callback, const IDLE_TASK_SPEC& spec) {
    if (!callback) return;
    const uint64_t now = KernelTickCount64();
    // With share 100 and threshold -1 the threshold is 900 ms, stored as 230400, and the rate is
    // 25600 / 1000 = 25 after truncation, so a task without credit needs 9216 ms to reach it. A
    // threshold of 0 makes it no share task.
    const int64_t threshold = spec.threshold == -1 ? 1000 - int64_t(spec.share) : int64_t(spec.threshold);
    IDLE_TASK* task = new IDLE_TASK{nullptr,
                                    nullptr,
                                    spec.name,
                                    spec.priority,
                                    spec.share,
                                    spec.interval,
                                    spec.threshold,
                                    spec.interval == -1 ? NO_DUE_TIME : Offset(now, spec.interval),
                                    0,
                                    threshold * 256,
                                    static_cast<int32_t>(int64_t(spec.share) * 256 / 1000),
                                    now,
                                    callback};
    // The search passes tasks of equal priority, so those keep the order in which they were added.
    IDLE_TASK* before = header_.next;
    while (before != &header_ && before->priority <= spec.priority) before = before->next;
    task->next = before;
    task->prev = before->prev;
    before->prev->next = task;
    before->prev = task;
    // The new task may be due before the stored minimum. RunIdleTasks does not check this flag, so
    // the caller has to run ComputeMinimumDue first or the due pass can miss the task.
    minimumValid_ = false;
    if (spec.priority <= HIGH_PRIORITY_LIMIT) highPriority_ = true;
    ++taskCount_;
    taskCountModel_->Set(taskCount_);
}

void IDLE_SCHEDULER::Unlink(IDLE_TASK* task) {
    if (cursor_ == task) cursor_ = task->next;
    task->prev->next = task->next;
    task->next->prev = task->prev;
}

void IDLE_SCHEDULER::UpdateCounts() {
    highPriority_ = false;
    int32_t count = 0;
    for (IDLE_TASK* task = header_.next; task != &header_; task = task->next) {
        if (task->priority <= HIGH_PRIORITY_LIMIT) highPriority_ = true;
        ++count;
    }
    taskCount_ = count;
    taskCountModel_->Set(taskCount_);
}

bool IDLE_SCHEDULER::Remove(IDLE_TASK_CALLBACK* callback) {
    bool found = false;
    for (IDLE_TASK* task = header_.next; task != &header_; task = task->next) {
        if (task->callback != callback) continue;
        Unlink(task);
        delete task->callback;
        delete task;
        // Ends a running round, whose passes may hold the freed task as their next one. Outside a
        // round it has no effect, as RunIdleTasks clears it before its passes.
        stop_ = true;
        found = true;
        break;
    }
    minimumValid_ = false;
    if (found) UpdateCounts();
    return found;
}

const IDLE_TASK* IDLE_SCHEDULER::FindTask(const IDLE_TASK_CALLBACK* callback) const {
    for (const IDLE_TASK* task = header_.next; task != &header_; task = task->next) {
        if (task->callback == callback) return task;
    }
    return nullptr;
}

void IDLE_SCHEDULER::ComputeMinimumDue() {
    // An empty list, or tasks without intervals, leave NO_DUE_TIME, the largest value, and the due
    // pass is then skipped.
    uint64_t minimum = NO_DUE_TIME;
    for (IDLE_TASK* task = header_.next; task != &header_; task = task->next) {
        minimum = std::min(minimum, task->nextDue);
    }
    minimumDue_ = minimum;
    minimumValid_ = true;
}

bool IDLE_SCHEDULER::Allowed(uint64_t now) {
    return !controller_ || controller_->IdleAllowed(now, highPriority_);
}

bool IDLE_SCHEDULER::RoundOver(uint64_t now) {
    return stop_ || now >= hardDeadline_ || !Allowed(now);
}

// The cap limits what a task can save up while it does not run: a threshold of 900 ms allows 1800
// ms of credit. RunTask must move the task's last time afterwards, or the same time would be
// earned twice.
void IDLE_SCHEDULER::AddCredit(IDLE_TASK* task, uint64_t now) {
    const int64_t elapsed = static_cast<int64_t>(now - task->last);
    task->credit = std::min(task->credit + elapsed * task->rate, 2 * task->creditThreshold);
}

// A task with a zero threshold gets one step per call. A share task repeats its step while it has
// credit and the soft deadline is ahead; after that it needs more credit than its threshold, time
// before the hard deadline and permission. The due and fill passes give 0 as soft deadline, so
// there the stricter test applies from the first step.
void IDLE_SCHEDULER::RunTask(IDLE_TASK* task, uint64_t* now, uint64_t softDeadline, bool gate) {
    const bool shareTask = task->creditThreshold != 0;
    if (shareTask) {
        AddCredit(task, *now);
        if (gate && task->credit < task->creditThreshold) {
            task->last = *now;
            return;
        }
    }
    // The step may remove the task: nothing of it is read before the stop
    // flag has been looked at.
    const char* name = task->name;
    IDLE_STATISTICS& statistics = GetIdleStatistics();
    for (;;) {
        // Names are compared by pointer: steps in a row with the same name add up in one slot, and
        // another name moves on to the next, from slot 7 back to slot 0.
        if (statistics.names[statistics.index] != name) {
            statistics.index = (statistics.index + 1) % IDLE_STATISTICS::SIZE;
            statistics.names[statistics.index] = name;
            statistics.milliseconds[statistics.index] = 0;
        }
        const uint64_t before = *now;
        task->callback->Invoke();
        *now = KernelTickCount64();
        const uint64_t duration = *now - before;
        if (shareTask && duration > LONG_STEP_MS) {
            LOG(scheduler, 2, "WARNING!!! IDLE TASK TOOK %d msec to run (%s)", static_cast<int32_t>(duration),
                name ? name : "");
        }
        statistics.milliseconds[statistics.index] += static_cast<int32_t>(duration);
        if (stop_) return;
        if (!shareTask) break;
        // A step of 5 ms costs 1280. A long step can push the credit below zero, and the task has
        // to earn that back before it passes the gate again.
        task->credit -= static_cast<int64_t>(duration) * 256;
        if (task->credit <= 0) break;
        if (*now < softDeadline) continue;
        if (task->credit > task->creditThreshold && *now < hardDeadline_ && Allowed(*now)) continue;
        break;
    }
    task->last = *now;
    // Counted from the end of the step, not from the old due time, so missed intervals are not
    // made up.
    if (task->interval != -1) task->nextDue = Offset(*now, task->interval);
}

void IDLE_SCHEDULER::RunIdleTasks(uint64_t now, uint32_t budget, uint32_t averageFrameMs) {
    if (!configured_ || IsEmpty() || (oneTickPerFrame_ && !frameDone_)) return;
    frameDone_ = false;
    if (header_.next->priority <= HIGH_PRIORITY_LIMIT) {
        // The slice gives idle work its percentage of idle and frame time together: at 60 percent
        // and frames of 200 ms it is 60 * 200 / 40 = 300 ms, which is 60 percent of 500. The limit
        // of 99 keeps the divisor above zero.
        const int64_t percent = std::min<int64_t>(std::max<int64_t>(highPriorityMinPercentage_->Get(), 0), 99);
        uint64_t slice = static_cast<uint64_t>(percent) * averageFrameMs / static_cast<uint64_t>(100 - percent);
        if (highPriorityAbsoluteMax_ > 0 && static_cast<uint64_t>(highPriorityAbsoluteMax_) < slice) {
            slice = static_cast<uint64_t>(highPriorityAbsoluteMax_);
        }
        // The absolute maximum caps the computed slice only; a larger configured slice still wins.
        hardDeadline_ = Offset(now, std::max<int64_t>(highPrioritySlice_->Get(), static_cast<int64_t>(slice)));
    } else {
        hardDeadline_ = Offset(now, maximumSlice_);
    }
    const uint64_t softDeadline = now + std::min(budget, static_cast<uint32_t>(maximumSlice_));
    stop_ = false;

    // Due pass.
    if (now > minimumDue_) {
        for (IDLE_TASK* task = header_.next; task != &header_;) {
            IDLE_TASK* next = task->next;
            if (task->nextDue <= now) {
                RunTask(task, &now, 0, false);
                if (RoundOver(now)) {
                    minimumValid_ = false;
                    return;
                }
            }
            task = next;
        }
        minimumValid_ = false;
    }

    // Share pass.
    for (IDLE_TASK* task = header_.next; task != &header_;) {
        IDLE_TASK* next = task->next;
        if (task->creditThreshold != 0) RunTask(task, &now, softDeadline, true);
        if (RoundOver(now)) return;
        task = next;
    }

    // Fill pass: the leading group of equal priority, round-robin.
    cursor_ = header_.next;
    // Ends only through RoundOver or an empty list. The wrap needs its own test for header_, whose
    // priority of 0 can equal that of a task.
    for (;;) {
        IDLE_TASK* task = cursor_;
        const uint32_t priority = task->priority;
        cursor_ = task->next;
        RunTask(task, &now, 0, false);
        if (RoundOver(now) || IsEmpty()) return;
        if (cursor_ == &header_ || cursor_->priority != priority) cursor_ = header_.next;
    }
}
