// MULTI_VIEWER: a viewer of a set of models, attached or detached as a
// whole. The set is kept sorted by address without duplicates. Attaching
// issues no Update: the owner evaluates itself after attaching.
#pragma once

#include "basic/viewer.h"

#include <vector>

class MULTI_VIEWER : public VIEWER {
public:
    MULTI_VIEWER() = default;
    // Detaches and drops the set.
    ~MULTI_VIEWER() override;

    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }

    // AddModel, then Attach when not attached.
    virtual void Watch(IMODEL* model);
    // Null: detach and empty the set. Else drops the model from the set and
    // from its viewer list.
    virtual void RemoveModel(IMODEL* model);
    // Registers with every model of the set (no Update).
    void Attach() override;
    void Detach() override;
    bool IsModelValid() override { return true; }
    void OnModelDestroyed(IMODEL* model) override { RemoveModel(model); }

    // Inserts the model at its place (nothing when present or null) and
    // registers it without an Update while attached.
    void AddModel(IMODEL* model);

    const std::vector<IMODEL*>& GetModels() const { return models_; }

private:
    std::vector<IMODEL*> models_;
};
