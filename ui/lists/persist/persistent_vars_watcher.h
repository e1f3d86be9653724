// The change watcher of the persistent variables: one viewer standing in the
// viewer list of every bound variable's model; any update marks its
// storage dirty, and nothing else happens at once.
#pragma once

#include "basic/viewer.h"

class PERSISTENT_VARS;

// A viewer of many models that binds to none of them: binding, rebinding,
// attaching and the death of a model change nothing.
class PERSISTENT_VARS_WATCHER_BASE : public VIEWER {
public:
    void SetModel(IMODEL*) override {}
    IMODEL* GetModel() override { return nullptr; }
    int32_t GetModelKind() override { return 0; }
    void BindAndAttach(IMODEL*) override {}
    void OnModelDestroyed(IMODEL*) override {}
    void Attach() override {}
    void Detach() override {}
    bool IsModelValid() override { return true; }
    const TYPE_NAME& GetTypeName() const override;
    bool IsA(const TYPE_NAME& name) const override;
    static const TYPE_NAME& GetStaticTypeName();
};

class PERSISTENT_VARS_WATCHER : public PERSISTENT_VARS_WATCHER_BASE {
public:
    explicit PERSISTENT_VARS_WATCHER(PERSISTENT_VARS& storage) : storage_(storage) {}
    // Marks the storage dirty.
    void Update() override;

private:
    PERSISTENT_VARS& storage_;
};
