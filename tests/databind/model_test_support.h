// Helpers of the data-binding tests: a viewer that records its calls in a
// shared log, and a change hook that does the same.
#pragma once

#include "basic/imodel.h"
#include "basic/viewer.h"
#include "databind/change_hook.h"

#include <functional>
#include <string>
#include <vector>

namespace databind_test {

using LOG = std::vector<std::string>;

// A viewer of any model: records "name" on Update and "name:destroyed" on
// OnModelDestroyed; runs `onUpdate` after recording.
class RECORDING_VIEWER : public VIEWER {
public:
    RECORDING_VIEWER(LOG* log, std::string name) : log_(log), name_(std::move(name)) {}
    ~RECORDING_VIEWER() override {
        if (ModelInWord() != nullptr) Detach();
    }

    void SetModel(IMODEL* model) override {
        if (ModelInWord() != nullptr) Detach();
        StoreModelInWord(model);
    }
    IMODEL* GetModel() override { return ModelInWord(); }
    int32_t GetModelKind() override { return 0; }
    void Update() override {
        ++updates;
        log_->push_back(name_);
        if (onUpdate) onUpdate();
    }
    void OnModelDestroyed(IMODEL* model) override {
        log_->push_back(name_ + ":destroyed");
        VIEWER::OnModelDestroyed(model);
        if (onDestroyed) onDestroyed();
    }

    int updates = 0;
    std::function<void()> onUpdate;
    std::function<void()> onDestroyed;

private:
    LOG* log_;
    std::string name_;
};

// The context of RecordHook: the log and the name it appends.
struct HOOK_RECORD {
    LOG* log;
    std::string name;
};

inline void RecordHook(void* context, const void*, IMODEL*, CHANGE_HOOK*) {
    auto* record = static_cast<HOOK_RECORD*>(context);
    record->log->push_back(record->name);
}

// A minimal model of kind 2 for list tests.
class PLAIN_MODEL : public IMODEL {
public:
    int32_t GetKind() const override { return MODEL_KIND_BOOL; }
};

}  // namespace databind_test
