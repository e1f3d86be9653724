// IHIERARCHICAL_CONFIG_SERVER: keeps the named hierarchical configurations
// (HIERARCHICAL_CONFIG, config/hierarchical_config.h): trees of named
// layers whose groups hold texts, read by layer path, group and key with
// the values of deeper layers overriding those of their ancestors.
//
//     HIERARCHICAL_CONFIG* media = server->GetOrCreate(CSTRING::ConstructLiteral("media"));
//     media->Load(stream);
//     int32_t timeout = media->GetInt(media->GetNode(path), group, key, 5);
//
// Main thread only; no locks.
#pragma once

#include "kvcore/interface/interface_name.h"
#include "kvcore/interface/service_object.h"

#include <vector>

class CSTRING;
class HIERARCHICAL_CONFIG;

class IHIERARCHICAL_CONFIG_SERVER : public SERVICE_OBJECT {
public:
    static const INTERFACE_NAME& NAME();

    // The configuration of that name (case-sensitive), or null.
    virtual HIERARCHICAL_CONFIG* Find(const CSTRING& name) = 0;
    // The configuration of that name; a new empty one is entered first
    // and announced with NEW_HIERARCHICAL_CONFIG_EVENT.
    virtual HIERARCHICAL_CONFIG* GetOrCreate(const CSTRING& name) = 0;
    // Empties the list, then appends every name in byte order.
    virtual void GetNames(std::vector<CSTRING>& names) = 0;
};
