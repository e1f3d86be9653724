/*
 * Lets a model stand for one named member of whichever item is current. Values, validity and calls
 * are resolved afresh on each use, so a change of item needs no update for them. Only the
 * forwarding viewer remembers a target: the first viewer binds it, NotifyViewers moves it when the
 * target has changed, and the last viewer leaving releases it. The value template and the command
 * form share the helpers for this.
 */
#include "databind/member_proxy.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "databind/current_item_model.h"
#include "databind/kind_defaults.h"

#include <string>

namespace {

// The first viewer binds and attaches the forwarding viewer (its immediate
// update finds no viewer to tell yet).
void BindForFirstViewer(IMODEL& proxy, FORWARDING_VIEWER& forward, IMODEL* target) {
    // Must run before the base class adds the viewer: a count of zero then means that the first
    // one is arriving.
    if (proxy.GetViewerList().GetCount() != 0) return;
    forward.SetModel(target);
    forward.Attach();
}

// Without viewers the proxy holds no registration.
void UnbindWithoutViewers(IMODEL& proxy, FORWARDING_VIEWER& forward) {
    // Must run after the base class has removed the viewer, or the last one would still be
    // counted.
    if (proxy.GetViewerList().GetCount() == 0) forward.SetModel(nullptr);
}

// Moves the forwarding viewer to the target. True when attaching to it
// already notified the proxy's viewers (through the viewer's immediate
// update).
bool FollowTarget(FORWARDING_VIEWER& forward, IMODEL* target) {
    if (target != forward.GetModel()) forward.SetModel(target);
    // In these cases no immediate update takes place, so false leaves the notifying to the caller.
    if (target == nullptr || forward.IsAttached()) return false;
    forward.Attach();
    return true;
}

// Asks the owner rather than the present target, with the names joined by a dot: proxy "a" asked
// for "b" looks up "a.b". An empty proxy name means the item itself, so the name goes on without a
// leading dot.
IMODEL* FindMemberOfMember(CURRENT_ITEM_MODEL* owner, const CSTRING& proxyName, int32_t kind, const char* name,
                           int32_t length) {
    if (proxyName.GetLength() == 0) return owner->GetMember(kind, name, length);
    std::string path(proxyName.GetText(), size_t(proxyName.GetLength()));
    path += '.';
    path.append(name, size_t(length));
    return owner->GetMember(kind, path.data(), int32_t(path.size()));
}

}  // namespace

// Nothing is resolved yet; the forwarding viewer gets its target when the first viewer arrives.
template <typename I>
MEMBER_PROXY<I>::MEMBER_PROXY(CURRENT_ITEM_MODEL* owner, const CSTRING& name)
    : owner_(owner), forward_(this), name_(name) {}

template <typename I>
MEMBER_PROXY<I>::~MEMBER_PROXY() {
    // Done in the destructor body, while members and base class still exist, so the target cannot
    // forward a change to a half-destroyed proxy.
    forward_.SetModel(nullptr);
}

template <typename I>
typename MEMBER_PROXY<I>::TARGET* MEMBER_PROXY<I>::ResolveTarget() {
    // The cast turns a member of another type into null, which callers treat as no target. It goes
    // to TARGET and not to I, so for INT_MODEL a SOME_MODEL of the same value type and kind is
    // enough.
    return dynamic_cast<TARGET*>(ResolveCurrentMember(owner_, I::KIND_CODE, name_.GetText(), name_.GetLength()));
}

template <typename I>
void MEMBER_PROXY<I>::AddViewer(VIEWER* viewer, bool updateNow) {
    BindForFirstViewer(*this, forward_, ResolveTarget());
    IMODEL::AddViewer(viewer, updateNow);
}

template <typename I>
void MEMBER_PROXY<I>::RemoveViewer(VIEWER* viewer) {
    IMODEL::RemoveViewer(viewer);
    UnbindWithoutViewers(*this, forward_);
}

template <typename I>
void MEMBER_PROXY<I>::NotifyViewers() {
    // Without this return, a proxy nobody watches would attach itself to the target.
    if (this->GetViewerList().GetCount() == 0) return;
    // True means that attaching has already told the viewers; going on would tell them twice.
    if (FollowTarget(forward_, ResolveTarget())) return;
    IMODEL::NotifyViewers();
}

template <typename I>
IMODEL* MEMBER_PROXY<I>::GetMember(int32_t kind, const char* name, int32_t length) {
    return FindMemberOfMember(owner_, name_, kind, name, length);
}

template <typename I>
bool MEMBER_PROXY<I>::IsValid() {
    TARGET* target = ResolveTarget();
    return target == nullptr || target->IsValid();
}

template <typename I>
void MEMBER_PROXY<I>::SetValid(bool valid) {
    if (TARGET* target = ResolveTarget()) target->SetValid(valid);
}

template <typename I>
typename MEMBER_PROXY<I>::T MEMBER_PROXY<I>::Get() {
    TARGET* target = ResolveTarget();
    return target != nullptr ? target->Get() : KindDefault<T>();
}

template <typename I>
void MEMBER_PROXY<I>::Set(MODEL_ARG<T> value) {
    // The proxy does not notify here; a change the target reports reaches the viewers through the
    // forwarding viewer.
    if (TARGET* target = ResolveTarget()) target->Set(value);
}

// The template's bodies are visible only in this file, so each extern declaration in the header
// needs its instance here. A new kind also needs a case in CreateMemberProxy.
template class MEMBER_PROXY<SOME_MODEL<bool, MODEL_KIND_BOOL>>;
template class MEMBER_PROXY<INT_MODEL>;
template class MEMBER_PROXY<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>;
template class MEMBER_PROXY<SOME_MODEL<double, MODEL_KIND_DOUBLE>>;
template class MEMBER_PROXY<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>;
template class MEMBER_PROXY<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>;
template class MEMBER_PROXY<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>;
template class MEMBER_PROXY<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>;
template class MEMBER_PROXY<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>;
template class MEMBER_PROXY<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>;

// The base class gets null because Invoke and the signature methods below ask the resolved command
// instead.
CALL_MEMBER_PROXY::CALL_MEMBER_PROXY(CURRENT_ITEM_MODEL* owner, const CSTRING& name)
    : CALL_MODEL(nullptr), owner_(owner), forward_(this), name_(name) {}

CALL_MEMBER_PROXY::~CALL_MEMBER_PROXY() { forward_.SetModel(nullptr); }

CALL_MODEL* CALL_MEMBER_PROXY::ResolveTarget() {
    return dynamic_cast<CALL_MODEL*>(ResolveCurrentMember(owner_, MODEL_KIND_CALL, name_.GetText(), name_.GetLength()));
}

// Keeps the same order as the value proxy: bind first, then add; on removal, remove first, then
// unbind.
void CALL_MEMBER_PROXY::AddViewer(VIEWER* viewer, bool updateNow) {
    BindForFirstViewer(*this, forward_, ResolveTarget());
    IMODEL::AddViewer(viewer, updateNow);
}

void CALL_MEMBER_PROXY::RemoveViewer(VIEWER* viewer) {
    IMODEL::RemoveViewer(viewer);
    UnbindWithoutViewers(*this, forward_);
}

void CALL_MEMBER_PROXY::NotifyViewers() {
    if (GetViewerList().GetCount() == 0) return;
    if (FollowTarget(forward_, ResolveTarget())) return;
    IMODEL::NotifyViewers();
}

int32_t CALL_MEMBER_PROXY::Invoke(CALL_ARGS& args) {
    CALL_MODEL* target = ResolveTarget();
    // A 0 may also be the command's own answer, so it does not prove that the target was absent.
    return target != nullptr ? target->Invoke(args) : 0;
}

// Each signature query resolves again, so if the current item changes between two calls, their
// answers may describe different commands.
int32_t CALL_MEMBER_PROXY::GetArgCount() {
    CALL_MODEL* target = ResolveTarget();
    return target != nullptr ? target->GetArgCount() : 0;
}

int32_t CALL_MEMBER_PROXY::GetRequiredArgCount() {
    CALL_MODEL* target = ResolveTarget();
    return target != nullptr ? target->GetRequiredArgCount() : 0;
}

int32_t CALL_MEMBER_PROXY::GetArgType(int32_t index) {
    CALL_MODEL* target = ResolveTarget();
    return target != nullptr ? target->GetArgType(index) : 0;
}

const void* CALL_MEMBER_PROXY::GetArgDefault(int32_t index) {
    CALL_MODEL* target = ResolveTarget();
    return target != nullptr ? target->GetArgDefault(index) : nullptr;
}

// The kind in each case must equal the one in the template argument, because ResolveTarget looks
// the member up by that code. Callers must expect null.
IMODEL* CreateMemberProxy(CURRENT_ITEM_MODEL* owner, int32_t kind, const CSTRING& name) {
    switch (kind) {
        case MODEL_KIND_CALL: return new CALL_MEMBER_PROXY(owner, name);
        case MODEL_KIND_BOOL: return new MEMBER_PROXY<SOME_MODEL<bool, MODEL_KIND_BOOL>>(owner, name);
        case MODEL_KIND_INT: return new MEMBER_PROXY<INT_MODEL>(owner, name);
        case MODEL_KIND_QWORD: return new MEMBER_PROXY<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>(owner, name);
        case MODEL_KIND_DOUBLE: return new MEMBER_PROXY<SOME_MODEL<double, MODEL_KIND_DOUBLE>>(owner, name);
        case MODEL_KIND_CSTRING: return new MEMBER_PROXY<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>(owner, name);
        case MODEL_KIND_WSTRING: return new MEMBER_PROXY<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>(owner, name);
        case MODEL_KIND_DATE: return new MEMBER_PROXY<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>(owner, name);
        case MODEL_KIND_TIME: return new MEMBER_PROXY<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>(owner, name);
        case MODEL_KIND_TIMESPAN: return new MEMBER_PROXY<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>(owner, name);
        case MODEL_KIND_GCOOR: return new MEMBER_PROXY<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>(owner, name);
        default: return nullptr;
    }
}
