/*
 * Keeps a viewer's format id and updates the viewer when that id changes. The id is either fixed
 * through SetFormatId or read from a model that an inner viewer, formatViewer_, follows and
 * reports through OnFormatChanged. The templates at the end add a bound value model of one type to
 * such a base, and the type names let IsA answer for each level of the hierarchy.
 */
#include "ui/description/formats/formatbased_viewer.h"

#include "basic/assertion.h"
#include "basic/type_name.h"

FORMATBASED_VIEWER::FORMATBASED_VIEWER() : formatViewer_(this) {
    // Acquired once and kept in a member, so the store must be registered before a viewer of this
    // kind is built.
    store_.Acquire();
    KV_ASSERT_MSG(store_.Get() != nullptr, "the format store is not registered");
}

FORMATBASED_VIEWER::~FORMATBASED_VIEWER() = default;

void FORMATBASED_VIEWER::Attach() {
    // The inner viewer is attached only if there is a format model to follow; a viewer with a
    // fixed id has none.
    if (formatViewer_.GetModel() != nullptr) formatViewer_.Attach();
    VIEWER::Attach();
}

void FORMATBASED_VIEWER::Detach() {
    formatViewer_.Detach();
    VIEWER::Detach();
}

// Dropping the model makes the id a fixed one: later changes of a model followed before no longer
// overwrite it. A detached viewer just stores the id.
void FORMATBASED_VIEWER::SetFormatId(int32_t id) {
    formatId_ = id;
    if (IsAttached()) Update();
    formatViewer_.SetModel(nullptr);
}

void FORMATBASED_VIEWER::FollowFormatModel(INT_MODEL* model) { formatViewer_.SetModel(model); }

void FORMATBASED_VIEWER::OnFormatChanged() {
    // Without a model the last id stays in force, but the viewer is updated all the same.
    if (INT_MODEL* model = formatViewer_.GetTypedModel()) formatId_ = model->Get();
    Update();
}

const TYPE_NAME& FORMATBASED_VIEWER::GetTypeName() const { return GetStaticTypeName(); }

// Compares its own name, then asks the base class, so the answer is true for this type and for
// whatever VIEWER accepts.
bool FORMATBASED_VIEWER::IsA(const TYPE_NAME& name) const {
    return name.Equals(GetStaticTypeName()) || VIEWER::IsA(name);
}

const TYPE_NAME& FORMATBASED_VIEWER::GetStaticTypeName() {
    // Built on the first call and shared afterwards, so the returned reference stays valid.
    static const TYPE_NAME name = TYPE_NAME::Make("FORMATBASED_VIEWER");
    return name;
}

const TYPE_NAME& FORMATBASED_VIEWER_WITH_MODE::GetTypeName() const { return GetStaticTypeName(); }

bool FORMATBASED_VIEWER_WITH_MODE::IsA(const TYPE_NAME& name) const {
    return name.Equals(GetStaticTypeName()) || FORMATBASED_VIEWER::IsA(name);
}

const TYPE_NAME& FORMATBASED_VIEWER_WITH_MODE::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::Make("FORMATBASED_VIEWER_WITH_MODE");
    return name;
}

const TYPE_NAME& FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART::GetTypeName() const { return GetStaticTypeName(); }

bool FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART::IsA(const TYPE_NAME& name) const {
    return name.Equals(GetStaticTypeName()) || FORMATBASED_VIEWER_WITH_MODE::IsA(name);
}

const TYPE_NAME& FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART::GetStaticTypeName() {
    static const TYPE_NAME name = TYPE_NAME::Make("FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART");
    return name;
}

namespace {

// A model type as the UI's type names write it: "SOME_MODEL<kind,type>".
TYPE_NAME SomeModelName(int32_t kind, const char* valueType) {
    // For DATE_MODEL this yields "SOME_MODEL<", the number of its kind, then ",DATETYPE>".
    TYPE_NAME name = TYPE_NAME::Make("SOME_MODEL<");
    name.Append(FormatTypeNameInt(kind));
    name.Append(",");
    name.Append(valueType);
    name.Append(">");
    return name;
}

// Declared without a general definition, so a model type that lacks a specialization below cannot
// be used in a viewer name.
template <typename M>
TYPE_NAME ModelTypeName();
template <>
TYPE_NAME ModelTypeName<DATE_MODEL>() { return SomeModelName(MODEL_KIND_DATE, "DATETYPE"); }
template <>
TYPE_NAME ModelTypeName<TIMESPAN_MODEL>() { return SomeModelName(MODEL_KIND_TIMESPAN, "TIMESPAN"); }
template <>
TYPE_NAME ModelTypeName<DOUBLE_MODEL>() { return SomeModelName(MODEL_KIND_DOUBLE, "double"); }
template <>
TYPE_NAME ModelTypeName<GCOOR_MODEL>() { return SomeModelName(MODEL_KIND_GCOOR, "GCOOR"); }
template <>
TYPE_NAME ModelTypeName<TIME_MODEL>() { return SomeModelName(MODEL_KIND_TIME, "TIMETYPE"); }
template <>
TYPE_NAME ModelTypeName<INT_MODEL>() { return TYPE_NAME::Make("INT_MODEL"); }

}  // namespace

template <typename BASE, typename M>
FORMATBASED_VIEWER_FOR<BASE, M>::~FORMATBASED_VIEWER_FOR() {
    // Runs before the destructor of BASE, while the base part of the viewer is still whole.
    this->ReleaseBoundModel();
}

template <typename BASE, typename M>
void FORMATBASED_VIEWER_FOR<BASE, M>::SetModel(IMODEL* model) {
    // A model of another type casts to null, so it replaces the bound model with none, just as
    // passing null does.
    this->ReplaceBoundModel(dynamic_cast<M*>(model));
}

template <typename BASE, typename M>
bool FORMATBASED_VIEWER_FOR<BASE, M>::IsA(const TYPE_NAME& name) const {
    return name.Equals(GetStaticTypeName()) || BASE::IsA(name);
}

template <typename BASE, typename M>
const TYPE_NAME& FORMATBASED_VIEWER_FOR<BASE, M>::GetStaticTypeName() {
    // Each instantiation has its own static, composed from the names of its base and its model.
    static const TYPE_NAME name =
        TYPE_NAME::ComposeTemplate("VIEWER_FOR", BASE::GetStaticTypeName(), ModelTypeName<M>());
    return name;
}

// The member bodies are defined in this source file, so other files depend on these
// instantiations. A new pair of base and model needs a line here, and a new model type also a
// ModelTypeName specialization.
template class FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER, DATE_MODEL>;
template class FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER, TIMESPAN_MODEL>;
template class FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE, DOUBLE_MODEL>;
template class FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE, GCOOR_MODEL>;
template class FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART, TIME_MODEL>;
template class FORMATBASED_VIEWER_FOR<FORMATBASED_VIEWER_WITH_MODE_AND_DISPLAYPART, INT_MODEL>;
