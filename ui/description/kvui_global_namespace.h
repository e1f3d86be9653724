// KVUI_GLOBAL_NAMESPACE: the global kind of namespace: the screen's own
// (script name "global") and those of UI files imported under a name. It
// points at the screen's style link; method calls on the screen's own go
// to the screen. Main thread only.
#pragma once

#include "ui/description/kvui_namespace.h"

class CSS_LINK;

class KVUI_GLOBAL_NAMESPACE : public KVUI_NAMESPACE {
public:
    // The query id that reads the namespace itself as a raw pointer.
    static constexpr uint32_t SELF_QUERY = 0xC0554E53;

    // The screen's own: no parent, named "global".
    explicit KVUI_GLOBAL_NAMESPACE(NAMESPACE_OWNER* owner);
    // An imported file's, nested in `outer` under the name.
    KVUI_GLOBAL_NAMESPACE(KVUI_NAMESPACE& outer, uint32_t name);

    // Borrowed; the screen clears it before the link goes.
    void SetCssLink(CSS_LINK* link) { cssLink_ = link; }
    CSS_LINK* GetCssLink() const { return cssLink_; }

    // SELF_QUERY gives the namespace as a raw pointer; else as any
    // namespace.
    bool GetProperty(uint32_t member, VARIANT& out) override;
    // While frozen the screen's UI is being taken down: method calls are
    // not passed on.
    void SetFrozen(bool frozen) { frozen_ = frozen; }
    bool IsFrozen() const { return frozen_; }

    // A nested or a frozen one answers 2 (not handled here); the screen's
    // own hands the call to the screen.
    int32_t CallMethod(uint32_t member, CALL_ARGS& frame) override;

protected:
    // A name not among the children: the owner builds its pending
    // definition, when there is one.
    DYNAMIC_OBJECT* FindHook(uint32_t atom) override;

private:
    CSS_LINK* cssLink_ = nullptr;
    bool frozen_ = false;
};
