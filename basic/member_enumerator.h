// MEMBER_ENUMERATOR: walks the named members of a model; created by the
// model's CreateMemberEnumerator and deleted by the caller.
#pragma once

class CSTRING;
class IMODEL;

class MEMBER_ENUMERATOR {
public:
    virtual ~MEMBER_ENUMERATOR() = default;
    virtual bool HasCurrent() = 0;
    // The current member's name; the shared empty text when there is none.
    virtual void GetName(CSTRING& out) = 0;
    // The current member's model, or null.
    virtual IMODEL* GetModel() = 0;
    // HasCurrent is false after the last member.
    virtual void Next() = 0;
};

// The enumerator of a model that answers the question but has no members.
class EMPTY_MEMBER_ENUMERATOR : public MEMBER_ENUMERATOR {
public:
    bool HasCurrent() override { return false; }
    void GetName(CSTRING& out) override;
    IMODEL* GetModel() override { return nullptr; }
    void Next() override {}
};
