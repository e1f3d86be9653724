// FORWARDING_VIEWER: the viewer inside a proxy model. A change of the model
// it watches becomes a notification of the owner's viewers. Binding does
// not attach: the owner attaches it explicitly.
#pragma once

#include "basic/viewer.h"

class FORWARDING_VIEWER : public VIEWER {
public:
    explicit FORWARDING_VIEWER(IMODEL* owner) : owner_(owner) {}
    // Detaches when bound and clears the model.
    ~FORWARDING_VIEWER() override;

    // Nothing for the bound model; else leaves the old model and stores the
    // new one, not attached.
    void SetModel(IMODEL* model) override;
    IMODEL* GetModel() override { return ModelInWord(); }
    // The bound model's kind, 0 when unbound.
    int32_t GetModelKind() override;
    // The owner's NotifyViewers.
    void Update() override;

    IMODEL* GetOwner() const { return owner_; }

private:
    IMODEL* owner_;
};
