/*
 * Offers scripts and other users of the system model two calls, "start_performance" and
 * "stop_performance", under "other"."gp_counter". Each call reads its arguments and passes them to
 * a measuring function that does nothing. A hook in the PrepareForUi phase creates the single
 * object that holds the node and both calls, and a node in the pre-release cleanup chain destroys
 * it. Creation and destruction both go through one global pointer, so repeating either does no
 * harm.
 */
#include "kvcore/implementation/performance_counters.h"

#include "basic/implementation_registry.h"
#include "basic/variant_array.h"
#include "databind/call_model.h"
#include "databind/model_node.h"
#include "kvcore/implementation/cleanup_chain.h"
#include "kvcore/interface/director_phase.h"
#include "kvcore/interface/isysmodel.h"
#include "kvcore/interface/sysmodel_lookup.h"

namespace {

PERFORMANCE_COUNTERS* g_counters = nullptr;

constexpr int32_t TEXT_ARGUMENT = 260;
constexpr int32_t INT_ARGUMENT = 257;

// The measurements themselves: nothing in this system.
void StartPerformance(const CSTRING&, int32_t, int32_t) {}
void StopPerformance(const CSTRING&, int32_t) {}

// "start_performance"(text, int, int).
class START_PERFORMANCE_CALL : public CALL_FUNCTOR {
public:
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 3;
        *requiredCount = 3;
    }
    // The positions and types read here must agree with GetSignature and GetArgType. The results
    // of the reads are not checked; the locals start out empty and 0.
    int32_t Invoke(CALL_ARGS& args) override {
        CSTRING name;
        int32_t first = 0;
        int32_t second = 0;
        args.GetString(0, name);
        args.GetInt(1, first);
        args.GetInt(2, second);
        StartPerformance(name, first, second);
        return 0;
    }
    int32_t GetArgType(int32_t index) override {
        return index == 0 ? TEXT_ARGUMENT : (index == 1 || index == 2) ? INT_ARGUMENT : 0;
    }
    // There are no defaults to give, as all declared arguments are required.
    const void* GetArgDefault(int32_t) override { return nullptr; }
};

// "stop_performance"(text, int).
class STOP_PERFORMANCE_CALL : public CALL_FUNCTOR {
public:
    void GetSignature(int16_t* argCount, int16_t* requiredCount) override {
        *argCount = 2;
        *requiredCount = 2;
    }
    int32_t Invoke(CALL_ARGS& args) override {
        CSTRING name;
        int32_t value = 0;
        args.GetString(0, name);
        args.GetInt(1, value);
        StopPerformance(name, value);
        return 0;
    }
    int32_t GetArgType(int32_t index) override {
        return index == 0 ? TEXT_ARGUMENT : index == 1 ? INT_ARGUMENT : 0;
    }
    const void* GetArgDefault(int32_t) override { return nullptr; }
};

MODEL_NODE* OtherGroup() {
    SYSMODEL_LOOKUP* lookup = GetSysModelLookup();
    IMODEL* model = lookup ? lookup->GetModelByName(MODEL_KIND_NODE, "other") : nullptr;
    // The kind is checked before the cast, so a missing lookup, a missing "other" or a model of
    // another kind all give null.
    return model && model->GetKind() == MODEL_KIND_NODE ? static_cast<MODEL_NODE*>(model) : nullptr;
}

HOOK_REGISTRATION g_hook(PHASE_PREPARE_FOR_UI, &CreatePerformanceCounters, nullptr, 100);
// The hook has no shut-down function; destruction runs from this chain instead. The node is linked
// by address and therefore has static lifetime.
CLEANUP_NODE g_cleanupNode{0, &DestroyPerformanceCounters};
CLEANUP_REGISTRATION g_cleanupLink(&g_releaseChains.preRelease, &g_cleanupNode);

}  // namespace

PERFORMANCE_COUNTERS::PERFORMANCE_COUNTERS()
    : node_(new MODEL_NODE()),
      start_(new CALL_MODEL(std::make_unique<START_PERFORMANCE_CALL>())),
      stop_(new CALL_MODEL(std::make_unique<STOP_PERFORMANCE_CALL>())) {
    parent_ = OtherGroup();
    // Without "other" the node and its calls still exist but are not reachable through that group.
    if (parent_) parent_->SetChild(node_.get(), "gp_counter");
    node_->SetChild(start_.get(), "start_performance");
    node_->SetChild(stop_.get(), "stop_performance");
}

PERFORMANCE_COUNTERS::~PERFORMANCE_COUNTERS() {
    // "other" does not own the node: leave no entry behind that would point
    // at it once it is gone.
    if (parent_ && parent_ == OtherGroup() && parent_->FindChild("gp_counter", 10) == node_.get()) {
        parent_->RemoveChild("gp_counter");
    }
    // The entries go before the call models they point at, and the node goes last.
    node_->RemoveChild("start_performance");
    node_->RemoveChild("stop_performance");
    start_.reset();
    stop_.reset();
    node_->Clear();
    node_.reset();
}

PERFORMANCE_COUNTERS* GetPerformanceCounters() { return g_counters; }

void CreatePerformanceCounters(void*) {
    if (!g_counters) g_counters = new PERFORMANCE_COUNTERS();
}

int DestroyPerformanceCounters() {
    if (!g_counters) return 0;
    PERFORMANCE_COUNTERS* counters = g_counters;
    // Cleared before the delete, so GetPerformanceCounters gives null during destruction and a
    // later create call builds a new object.
    g_counters = nullptr;
    delete counters;
    return 1;
}
