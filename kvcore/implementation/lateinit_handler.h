// LATEINIT_HANDLER: the repository's ILATEINIT_HANDLER ("LATEINIT_HANDLER").
//
// Items collect during start-up. "debug"."late_init_delay_ms" (500) after
// Running is entered, the idle task "LATEINIT" starts (priority 1000: after
// every more urgent idle task) and runs one step of the item with the
// smallest key per idle step until none is left; then the done callbacks
// run. The models "other"."late_init_running" (bool) and
// "other"."force_init_finish" (a command taking an item's name or "all")
// are published at PrepareForUI.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "basic/kvstring.h"
#include "kvcore/interface/callback_holder.h"
#include "kvcore/interface/ilateinit_handler.h"

class BOOL_VALUE_MODEL;
class CALL_MODEL;
struct TIMER_PAYLOAD;

class LATEINIT_HANDLER : public ILATEINIT_HANDLER {
public:
    static constexpr int32_t DEFAULT_DELAY_MS = 500;
    static constexpr const char* IDLE_TASK_NAME = "LATEINIT";

    // Registers BindModels for PrepareForUI and ArmStart for Running when a
    // program director exists.
    LATEINIT_HANDLER();
    // Drops its timer and idle task, withdraws its models and destroys the
    // items and done callbacks still held.
    ~LATEINIT_HANDLER() override;

    void Register(int32_t key, const CSTRING& name, LATEINIT_ITEM* item) override;
    void ForceFinish(const CSTRING& name) override;
    void AddDoneCallback(LATEINIT_DONE_CALLBACK* callback) override;

    // PrepareForUI: publishes the models, sets "late_init_running" and reads
    // the delay.
    void BindModels();
    // Running: the start timer on the main thread.
    void ArmStart();
    // The start timer: logs the item count and adds the idle task.
    void StartRun(const TIMER_PAYLOAD* payload);
    // The idle task: one step of the first item, or the finish.
    void Step();

    bool IsFinishedOnce() const { return finished_; }
    bool IsRunningFlagSet() const;
    size_t GetItemCount() const { return items_.size(); }
    uint32_t GetDelay() const { return delay_; }

private:
    struct ITEM {
        CSTRING name;
        LATEINIT_ITEM* callback;
    };
    typedef std::map<int32_t, ITEM> ITEM_MAP;

    // Invokes the item once; true when it finished and was removed.
    bool RunItem(ITEM_MAP::iterator entry);
    void Finish();

    std::unique_ptr<BOOL_VALUE_MODEL> running_;
    std::unique_ptr<CALL_MODEL> forceFinish_;
    bool finished_ = false;
    CALLBACK_HOLDER idleTask_;
    uint64_t start_ = 0;
    int32_t calls_ = 0;
    CALLBACK_HOLDER timer_;
    ITEM_MAP items_;
    std::vector<LATEINIT_DONE_CALLBACK*> done_;
    uint32_t delay_ = DEFAULT_DELAY_MS;
    bool published_ = false;
    // The item being invoked, and whether a registration replaced it
    // meanwhile (it is destroyed when it returns).
    LATEINIT_ITEM* runningItem_ = nullptr;
    bool runningItemReplaced_ = false;
};
