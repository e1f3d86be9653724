// The registration table: every service implementation of the program, in
// registration order, with its interface and its flags (preference class,
// release at the last reference, shut-down order; see
// implementation_registry.h). The implementations register themselves
// beside their code; the repository takes registry 0 in the order of this
// table, so that equal preference classes and the release of unordered
// services follow the table and not the order in which the linker happened
// to run the static initialisers.
//
// A new service adds its entry here, at its place in the order.
#pragma once

#include <cstdint>
#include <vector>

#include "basic/implementation_registry.h"

struct REGISTRATION_TABLE_ENTRY {
    const char* implementation;
    const char* interfaceName;  // "IFILESYS::NAME()"
    int32_t flags;
};

// The table; `count` receives the number of entries.
const REGISTRATION_TABLE_ENTRY* GetRegistrationTable(uint32_t* count);
// The entry of an implementation name; null when the table has none.
const REGISTRATION_TABLE_ENTRY* FindRegistration(const char* implementation);

// The entries in table order: those the table names first, in its order,
// then the others in their own order.
std::vector<IMPL_ENTRY> OrderByRegistrationTable(const IMPL_ENTRY* entries, uint32_t count);
