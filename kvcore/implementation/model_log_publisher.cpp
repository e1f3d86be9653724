#include "kvcore/implementation/model_log_publisher.h"

#include <algorithm>

#include "basic/implementation_registry.h"
#include "databind/model_node.h"
#include "databind/value_models.h"
#include "kvcore/implementation/program_director.h"
#include "kvcore/implementation/thread_server.h"
#include "kvcore/implementation/worker_thread.h"
#include "kvcore/interface/isysmodel.h"

namespace {

MODEL_LOG_PUBLISHER_IMP g_publisher;

// The text model of one destination. Lines may be logged on any thread,
// while models and their viewers belong to the main thread: a set from
// another thread is posted there and finds the model by its id, so a model
// withdrawn meanwhile is never touched.
class LOG_TEXT_MODEL : public WIDE_TEXT_MODEL {
public:
    LOG_TEXT_MODEL(WORKER_THREAD* mainThread, uint32_t id) : mainThread_(mainThread), id_(id) {}

    bool Set(const WSTRING& text) override {
        if (mainThread_ == nullptr || mainThread_->IsCurrentThread()) {
            model_.Set(text);
            return true;
        }
        const uint32_t id = id_;
        WORKER_THREAD::CallOnThread(mainThread_, 0, [id, text] { g_publisher.SetText(id, text); });
        return true;
    }

    WSTRING_VALUE_MODEL* GetModel() { return &model_; }

private:
    WORKER_THREAD* mainThread_;
    uint32_t id_;
    WSTRING_VALUE_MODEL model_;
};

MODEL_NODE* DebugGroup() {
    ISYSMODEL* registry = GetSysModel();
    if (registry == nullptr || registry->GetRoot() == nullptr) return nullptr;
    return dynamic_cast<MODEL_NODE*>(registry->GetRoot()->FindChild("debug", 5));
}

void InstallPublisher(void*) { SetModelLogPublisher(&g_publisher); }
void RemovePublisher() { SetModelLogPublisher(nullptr); }

// After the model registry (order 9) exists.
HOOK_REGISTRATION g_publisherHook(PHASE_FIRST, &InstallPublisher, &RemovePublisher, 10);

}  // namespace

WIDE_TEXT_MODEL* MODEL_LOG_PUBLISHER_IMP::Publish(MODEL_LOG_TARGET* target) {
    THREAD_SERVER* threads = GetThreadServer();
    const uint32_t id = nextId_++;
    LOG_TEXT_MODEL* model = new LOG_TEXT_MODEL(threads != nullptr ? threads->GetMainThread() : nullptr, id);
    if (MODEL_NODE* group = DebugGroup()) group->SetChild(model->GetModel(), "log");
    published_.push_back({target, id, model->GetModel()});
    pending_.push_back(target);
    if (!callbackRegistered_) {
        callbackRegistered_ = RegisterConfigReadyCall(this, &MODEL_LOG_PUBLISHER_IMP::ActivatePending);
    }
    return model;
}

void MODEL_LOG_PUBLISHER_IMP::Withdraw(MODEL_LOG_TARGET* target) {
    pending_.erase(std::remove(pending_.begin(), pending_.end(), target), pending_.end());
    // The destination deletes its model next: take it out of the registry.
    for (auto it = published_.begin(); it != published_.end(); ++it) {
        if (it->target != target) continue;
        if (MODEL_NODE* group = DebugGroup()) group->RemoveChildModel(it->model);
        published_.erase(it);
        break;
    }
}

void MODEL_LOG_PUBLISHER_IMP::SetText(uint32_t id, const WSTRING& text) {
    for (const PUBLISHED& entry : published_) {
        if (entry.id == id) entry.model->Set(text);
    }
}

void MODEL_LOG_PUBLISHER_IMP::ActivatePending() {
    callbackRegistered_ = false;
    std::vector<MODEL_LOG_TARGET*> targets;
    targets.swap(pending_);
    for (MODEL_LOG_TARGET* target : targets) ModelLogTargetActivate(target);
}
