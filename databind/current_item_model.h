// CURRENT_ITEM_MODEL: the list member "current", an untyped model standing
// for whatever item is current. Its members are proxies, one per member
// name, each a model of one kind that follows the current item's member of
// that name ("current.title"); the empty name stands for the item itself.
// Many bindings to the same member share one proxy.
#pragma once

#include "basic/kvstring.h"
#include "basic/untyped_model.h"

#include <cstdint>
#include <vector>

class ILIST_MODEL;

class CURRENT_ITEM_MODEL : public UNTYPED_MODEL {
public:
    // The list is not owned.
    explicit CURRENT_ITEM_MODEL(ILIST_MODEL* list) : list_(list) {}
    // Destroys the proxies.
    ~CURRENT_ITEM_MODEL() override;

    // Every proxy re-resolves its target and notifies its viewers; the
    // model's own viewer list is not used.
    void NotifyViewers() override;
    // The proxy for the member name: an existing one of the kind (any kind
    // for kind 0); a proxy of another kind is replaced. Kinds 0, 9, 13 and
    // 14 get no new proxy.
    IMODEL* GetMember(int32_t kind, const char* name, int32_t length) override;
    // True while the list has a current item.
    bool IsValid() override;
    // Passed to every proxy.
    void SetValid(bool valid) override;
    MEMBER_ENUMERATOR* CreateMemberEnumerator() override { return nullptr; }
    // The proxy for the current item itself.
    IMODEL* AsKind(int32_t kind) override;
    bool HoldsValue() override { return false; }

    ILIST_MODEL* GetList() const { return list_; }
    int32_t GetProxyCount() const { return int32_t(proxies_.size()); }

private:
    struct ENTRY {
        CSTRING name;
        IMODEL* proxy;
    };

    ILIST_MODEL* list_;
    std::vector<ENTRY> proxies_;   // sorted by name
};

// The model a proxy of that kind and member name stands for: the member of
// the list's current item (the item itself for an empty name), an untyped
// one asked for the kind; null when there is none or its kind differs.
IMODEL* ResolveCurrentMember(CURRENT_ITEM_MODEL* current, int32_t kind, const char* name, int32_t length);
