/*
 * Keeps a vector of creator functions indexed by model type id and uses it to fill a node with
 * mirrors of another model's members. FillFromValues walks the source's members, looks up the
 * node's own child of the same name and kind, and hands both to the creator that Find picks. The
 * creator answers that child when it could re-bind it, a new model which the node then takes over,
 * or null when there is nothing to copy.
 */
#include "databind/typed_value_creator_table.h"

#include "basic/date_time.h"
#include "basic/geodesy.h"
#include "basic/kvstring.h"
#include "basic/member_enumerator.h"
#include "databind/call_model_proxy.h"
#include "databind/mirror_model.h"
#include "databind/model_node.h"

namespace {

// Re-binds an existing mirror of exactly this class; anything else is
// replaced by a new mirror, never cast.
template <typename I>
IMODEL* MirrorCreator(const TYPED_VALUE_CREATOR_CONTEXT& context, IMODEL* source) {
    if (auto* mirror = dynamic_cast<MIRROR_MODEL<I>*>(context.existing)) {
        mirror->Rebind(source);
        return mirror;
    }
    return new MIRROR_MODEL<I>(source);
}

// The id and the mirror class come from the same I, so an entry cannot pair one interface's id
// with another's mirror.
template <typename I>
void RegisterMirror(TYPED_VALUE_CREATOR_TABLE* table) {
    table->Register(I::GetStaticTypeId(), &MirrorCreator<I>);
}

}  // namespace

TYPED_VALUE_CREATOR_TABLE* TYPED_VALUE_CREATOR_TABLE::Get() {
    // Lives to the end of the program.
    static TYPED_VALUE_CREATOR_TABLE* const table = Create();
    return table;
}

TYPED_VALUE_CREATOR_TABLE* TYPED_VALUE_CREATOR_TABLE::Create() {
    auto* table = new TYPED_VALUE_CREATOR_TABLE();
    // Goes in first, so the gaps that later ids open are filled with NoValueCreator at once.
    table->Register(IMODEL::GetStaticTypeId(), &NoValueCreator);
    RegisterMirror<SOME_MODEL<bool, MODEL_KIND_BOOL>>(table);
    RegisterMirror<INT_MODEL>(table);
    RegisterMirror<SOME_MODEL<int32_t, MODEL_KIND_INT>>(table);
    RegisterMirror<SOME_MODEL<uint64_t, MODEL_KIND_QWORD>>(table);
    RegisterMirror<SOME_MODEL<double, MODEL_KIND_DOUBLE>>(table);
    RegisterMirror<SOME_MODEL<CSTRING, MODEL_KIND_CSTRING>>(table);
    RegisterMirror<SOME_MODEL<WSTRING, MODEL_KIND_WSTRING>>(table);
    RegisterMirror<SOME_MODEL<DATETYPE, MODEL_KIND_DATE>>(table);
    RegisterMirror<SOME_MODEL<TIMETYPE, MODEL_KIND_TIME>>(table);
    RegisterMirror<SOME_MODEL<DATETIMETYPE, MODEL_KIND_DATETIME>>(table);
    RegisterMirror<SOME_MODEL<TIMESPAN, MODEL_KIND_TIMESPAN>>(table);
    RegisterMirror<SOME_MODEL<GCOOR, MODEL_KIND_GCOOR>>(table);
    table->Register(CALL_MODEL::GetStaticTypeId(), &CallModelProxyCreator);
    return table;
}

// Ids are direct indexes; a negative one is ignored. With 3 entries, registering id 7 grows the
// table to 8: slots 3 to 6 get the current fallback, slot 7 the creator. Registering a used id
// replaces its creator.
void TYPED_VALUE_CREATOR_TABLE::Register(int32_t typeId, TYPED_VALUE_CREATOR creator) {
    if (typeId < 0) return;
    const int32_t fallbackId = IMODEL::GetStaticTypeId();
    if (typeId >= GetSize()) {
        const TYPED_VALUE_CREATOR fallback = fallbackId < GetSize() ? entries_[size_t(fallbackId)] : nullptr;
        entries_.resize(size_t(typeId) + 1, fallback);
    }
    entries_[size_t(typeId)] = creator;
    // Entries grown before the fallback existed lead to it as well.
    if (typeId == fallbackId) {
        for (TYPED_VALUE_CREATOR& entry : entries_) {
            if (entry == nullptr) entry = creator;
        }
    }
}

// A negative id, an id past the end and an empty slot are redirected to the id of IMODEL. Null
// comes back only while no fallback is registered.
TYPED_VALUE_CREATOR TYPED_VALUE_CREATOR_TABLE::Find(IMODEL* source) {
    int32_t id = source->GetTypeId();
    if (id < 0 || id >= GetSize() || entries_[size_t(id)] == nullptr) id = IMODEL::GetStaticTypeId();
    return id < GetSize() ? entries_[size_t(id)] : nullptr;
}

IMODEL* NoValueCreator(const TYPED_VALUE_CREATOR_CONTEXT&, IMODEL*) { return nullptr; }

IMODEL* CallModelProxyCreator(const TYPED_VALUE_CREATOR_CONTEXT& context, IMODEL* source) {
    auto* command = dynamic_cast<CALL_MODEL*>(source);
    if (auto* proxy = dynamic_cast<CALL_MODEL_PROXY*>(context.existing)) {
        proxy->SetTarget(command);
        return proxy;
    }
    return new CALL_MODEL_PROXY(command);
}

void MODEL_NODE::FillFromValues(IMODEL* source) {
    if (source == nullptr || source == this) return;
    TYPED_VALUE_CREATOR_TABLE* table = TYPED_VALUE_CREATOR_TABLE::Get();
    MEMBER_ENUMERATOR* members = source->CreateMemberEnumerator();
    if (members == nullptr) return;
    CSTRING name;
    for (; members->HasCurrent(); members->Next()) {
        IMODEL* value = members->GetModel();
        // An entry without a model has nothing to mirror.
        if (value == nullptr) continue;
        members->GetName(name);
        IMODEL* child = GetMember(value->GetKind(), name.GetText(), name.GetLength());
        TYPED_VALUE_CREATOR creator = table->Find(value);
        if (creator == nullptr) continue;
        IMODEL* made = creator(TYPED_VALUE_CREATOR_CONTEXT{table, child}, value);
        // An answer other than the child itself means that the child could not be re-bound; the
        // new model then replaces it under the same name.
        if (child != nullptr) {
            // Re-bound in place, or nothing to copy: the child stays.
            if (made == child || made == nullptr) continue;
        }
        if (made != nullptr) {
            SetOwnedChild(made, name.GetText());
        } else {
            // Reached only when the node had no such child and the creator made none.
            SetChild(nullptr, name.GetText());
        }
    }
    delete members;
}
