// The member definitions of VIEWER_FOR, for the files that instantiate it.
#pragma once

#include "basic/type_name.h"
#include "databind/viewer_for.h"

template <typename M, typename BASE>
VIEWER_FOR<M, BASE>::~VIEWER_FOR() {
    this->ReleaseBoundModel();
}

// The cast answers null for a model of another interface, so such a call unbinds the viewer.
template <typename M, typename BASE>
void VIEWER_FOR<M, BASE>::SetModel(IMODEL* model) {
    this->ReplaceBoundModel(dynamic_cast<M*>(model));
}

template <typename M, typename BASE>
IMODEL* VIEWER_FOR<M, BASE>::GetModel() {
    return this->ModelInWord();
}

template <typename M, typename BASE>
int32_t VIEWER_FOR<M, BASE>::GetModelKind() {
    return M::KIND_CODE;
}

template <typename M, typename BASE>
const TYPE_NAME& VIEWER_FOR<M, BASE>::GetTypeName() const {
    return GetStaticTypeName();
}

// Checks its own name, then asks BASE, so a viewer also answers to the names of its bases.
template <typename M, typename BASE>
bool VIEWER_FOR<M, BASE>::IsA(const TYPE_NAME& name) const {
    return name.Equals(GetStaticTypeName()) || BASE::IsA(name);
}

// The unchecked cast relies on SetModel, which lets only an M or null into the word.
template <typename M, typename BASE>
M* VIEWER_FOR<M, BASE>::GetTypedModel() const {
    return static_cast<M*>(this->ModelInWord());
}

template <typename M, typename BASE>
const TYPE_NAME& VIEWER_FOR<M, BASE>::GetStaticTypeName() {
    // Composed once per instance, on the first call; the returned reference stays valid
    // afterwards.
    static const TYPE_NAME name =
        TYPE_NAME::ComposeTemplate("VIEWER_FOR", M::GetStaticTypeName(), BASE::GetStaticTypeName());
    return name;
}
