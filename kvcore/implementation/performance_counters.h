// PERFORMANCE_COUNTERS: the model node "gp_counter" under the group "other"
// with the call models "start_performance" (text, int, int) and
// "stop_performance" (text, int) that scripts and the UI invoke. In this
// system both read their arguments and do nothing else.
//
// One object per run: made by the registry-8 hook (PrepareForUI), destroyed
// by the repository's pre-release clean-up.
#pragma once

#include <cstdint>
#include <memory>

class CALL_MODEL;
class MODEL_NODE;

class PERFORMANCE_COUNTERS {
public:
    // Builds the call models and attaches "gp_counter" (unowned) under the
    // registry's "other", the call models under it.
    PERFORMANCE_COUNTERS();
    // Takes "gp_counter" out of "other" while the registry is still there,
    // then destroys the call models, the node's entries and the node.
    ~PERFORMANCE_COUNTERS();
    PERFORMANCE_COUNTERS(const PERFORMANCE_COUNTERS&) = delete;
    PERFORMANCE_COUNTERS& operator=(const PERFORMANCE_COUNTERS&) = delete;

    MODEL_NODE* GetNode() const { return node_.get(); }

private:
    std::unique_ptr<MODEL_NODE> node_;
    std::unique_ptr<CALL_MODEL> start_;
    std::unique_ptr<CALL_MODEL> stop_;
    MODEL_NODE* parent_ = nullptr;
};

// The process-wide object, null when there is none.
PERFORMANCE_COUNTERS* GetPerformanceCounters();
// The registry-8 hook: makes the object unless it exists.
void CreatePerformanceCounters(void* repository);
// The pre-release clean-up: destroys the object; 1 when there was one.
int DestroyPerformanceCounters();
