// MEMBER_PROXY<I>: a typed model standing for the member of one name of a
// list's current item (the proxies of CURRENT_ITEM_MODEL). While it has
// viewers its forwarding viewer watches the target, so a change of the
// target, or of the current item, reaches the proxy's viewers; without
// viewers it holds no registration.
//
// Without a target Get answers the kind's default and Set does nothing.
// CALL_MEMBER_PROXY is the command form: invoking it invokes the current
// item's command of that name.
//
// The ten instances are compiled once, in member_proxy.cpp.
#pragma once

#include "basic/kvstring.h"
#include "basic/some_model.h"
#include "databind/call_model.h"
#include "databind/forwarding_viewer.h"

class CURRENT_ITEM_MODEL;

template <typename I>
class MEMBER_PROXY : public I {
public:
    using T = typename I::VALUE_TYPE;
    using TARGET = SOME_MODEL<T, I::KIND_CODE>;

    // The owner is not owned; the name may be empty (the item itself).
    MEMBER_PROXY(CURRENT_ITEM_MODEL* owner, const CSTRING& name);
    // Leaves the target, then the viewers are told the proxy is gone.
    ~MEMBER_PROXY() override;

    // The first viewer binds the forwarding viewer to the target.
    void AddViewer(VIEWER* viewer, bool updateNow) override;
    // The last one leaving unbinds it.
    void RemoveViewer(VIEWER* viewer) override;
    // With viewers: follows a new target, then notifies them.
    void NotifyViewers() override;
    // The current item's member "<name>.<member>".
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    // The target's; true without one.
    bool IsValid() override;
    void SetValid(bool valid) override;
    T Get() override;
    void Set(MODEL_ARG<T> value) override;

    // The model the proxy stands for now, or null.
    TARGET* ResolveTarget();
    // The model the forwarding viewer watches (null without viewers).
    IMODEL* GetWatchedTarget() { return forward_.GetModel(); }
    const CSTRING& GetName() const { return name_; }

private:
    CURRENT_ITEM_MODEL* owner_;
    FORWARDING_VIEWER forward_;
    CSTRING name_;
};

extern template class MEMBER_PROXY<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
extern template class MEMBER_PROXY<INT_MODEL>;
extern template class MEMBER_PROXY<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>;
extern template class MEMBER_PROXY<SOME_MODEL<double, MODEL_KIND_DOUBLE>>;
extern template class MEMBER_PROXY<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>;
extern template class MEMBER_PROXY<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>;
extern template class MEMBER_PROXY<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>;
extern template class MEMBER_PROXY<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>;
extern template class MEMBER_PROXY<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>;
extern template class MEMBER_PROXY<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>;

class CALL_MEMBER_PROXY : public CALL_MODEL {
public:
    CALL_MEMBER_PROXY(CURRENT_ITEM_MODEL* owner, const CSTRING& name);
    ~CALL_MEMBER_PROXY() override;

    void AddViewer(VIEWER* viewer, bool updateNow) override;
    void RemoveViewer(VIEWER* viewer) override;
    void NotifyViewers() override;

    // Forwarded to the current item's command; without one a call answers
    // 0 and the signature is empty.
    int32_t Invoke(CALL_ARGS& args) override;
    int32_t GetArgCount() override;
    int32_t GetRequiredArgCount() override;
    int32_t GetArgType(int32_t index) override;
    const void* GetArgDefault(int32_t index) override;

    CALL_MODEL* ResolveTarget();
    IMODEL* GetWatchedTarget() { return forward_.GetModel(); }

private:
    CURRENT_ITEM_MODEL* owner_;
    FORWARDING_VIEWER forward_;
    CSTRING name_;
};

// A new proxy of the kind for the member name, or null for kinds without
// proxies (0, 9, 13, 14).
IMODEL* CreateMemberProxy(CURRENT_ITEM_MODEL* owner, int32_t kind, const CSTRING& name);
