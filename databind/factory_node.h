// FACTORY_NODE: a model node that asks its own factory operation for a
// member it does not hold; a model it makes is kept as an owned child under
// the name asked for.
#pragma once

#include "databind/model_node.h"

class CSTRINGLIST;

class FACTORY_NODE : public MODEL_NODE {
public:
    IMODEL* ResolveMissing(int32_t kind, const char* head, int32_t headLength, const char* tail,
                           int32_t tailLength) override;
    // Lists the names of MemberNames first, then every child name not
    // among them, each once; a model is looked up with kind 0 (which may
    // create it).
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override;

    // Makes the member `head` (with the rest of the path and the requested
    // kind for reference); null when there is none.
    virtual IMODEL* CreateMember(int32_t kind, const char* head, int32_t headLength, const char* tail,
                                 int32_t tailLength) = 0;
    // Appends the names of the members the node can make; none here.
    virtual void MemberNames(CSTRINGLIST& names);
};
